#pragma once

// The test-support library (tests/support): the processor harness and the signal measurements.
#include "ProcessorHarness.h"
#include "Signals.h"
