#!/usr/bin/env bash
# Installs dependencies, builds, installs the plug-in for this user and renders the demo.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/bootstrap.sh"
# Only what is installed and rendered here; tools/run-tests.sh builds the tests and benchmarks.
"$root/tools/build.sh" --target Veldrin_VST3 Veldrin_LV2 Veldrin_Standalone veldrin-render

artefacts="$root/build/Veldrin_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/OA Veldrin.vst3" "$HOME/.lv2/OA Veldrin.lv2"
cp -r "$artefacts/VST3/OA Veldrin.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/OA Veldrin.lv2" "$HOME/.lv2/"
cp "$artefacts/Standalone/OA Veldrin" "$HOME/.local/bin/oa-veldrin"
cp "$artefacts/Standalone/veldrin-decoder" "$HOME/.local/bin/veldrin-decoder"   # reads sound files beside it

demo="$root/veldrin-demo.wav"
"$root/build/tools/veldrin-render" --set level=0 --set layer=2 --set sh5=1 --set pulse=0.6 "$demo"
echo
echo "Installed:"
echo "  VST3        $HOME/.vst3/OA Veldrin.vst3"
echo "  LV2         $HOME/.lv2/OA Veldrin.lv2"
echo "  Standalone  $HOME/.local/bin/oa-veldrin (and its sound-file decoder, veldrin-decoder)"
echo "Demo rendered through the instrument: $demo"
