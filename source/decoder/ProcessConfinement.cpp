#include "decoder/ProcessConfinement.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined (__has_feature)
 #define VELDRIN_HAS_SHADOW_MEMORY (__has_feature (address_sanitizer) || __has_feature (thread_sanitizer))
#elif defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define VELDRIN_HAS_SHADOW_MEMORY 1
#else
 #define VELDRIN_HAS_SHADOW_MEMORY 0
#endif

namespace veldrin::decoder
{
namespace
{
/** Whatever descriptors the host left open (sockets, project files, devices) are not for a
    program that reads untrusted data. */
void closeInheritedDescriptors()
{
    if (::close_range (3, ~0u, 0) != 0)
        for (int fd = 3; fd < 1024; ++fd)
            ::close (fd);
}

/** Bounds for a program that reads untrusted data: plenty for 20 s of any sane sound. */
void limitResources()
{
   #if ! VELDRIN_HAS_SHADOW_MEMORY   // a sanitizer's shadow memory alone is larger
    const rlimit memory { 3ull << 30, 3ull << 30 };
    setrlimit (RLIMIT_AS, &memory);
   #endif
    const rlimit cpu { 30, 30 };
    setrlimit (RLIMIT_CPU, &cpu);
    const rlimit noCore { 0, 0 };
    setrlimit (RLIMIT_CORE, &noCore);
}
} // namespace

juce::StringArray programArguments (int argc, char** argv)
{
    juce::StringArray arguments;
    for (int i = 0; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));
    return arguments;
}

void confineThisProcess()
{
    closeInheritedDescriptors();
    limitResources();
    std::signal (SIGPIPE, SIG_DFL);   // nobody reading any more: stop at once
    ::fcntl (STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);   // fewer trips through the kernel for a long answer
}

} // namespace veldrin::decoder
