#!/usr/bin/env bash
# Installs the SDK into the build's staging prefix, builds the out-of-tree
# test plug-in against it (its own CMake project, which sees the staging
# prefix and nothing of the source tree), checks that the module exports
# only CreateNorvPlugin, then runs the host test program on it.
#   run_sdk_plugin_test.sh CMAKE GENERATOR BUILD_DIR SOURCE_DIR CXX_COMPILER TEST_PROGRAM RUN [ARGS...]
# RUN names this run's staging and build folders (runs may go side by side);
# ARGS go to the test program.
set -euo pipefail
cmake=$1 generator=$2 build=$3 src=$4 cxx=$5 program=$6 run=$7
shift 7
stage=$build/sdk-staging-$run
plugin_build=$build/sdk-plugin-build-$run
rm -rf "$stage" "$plugin_build"
"$cmake" --install "$build" --component sdk --prefix "$stage" >/dev/null
"$cmake" -S "$src/tests/sdk_plugin/out_of_tree" -B "$plugin_build" -G "$generator" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_PREFIX_PATH="$stage" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >/dev/null
"$cmake" --build "$plugin_build" >/dev/null
module=$plugin_build/sdk_test_plugin.so
# The plug-in's include paths lie in the staging prefix only.
includes=$(grep -rh -E '^ *(CXX_)?INCLUDES *=' "$plugin_build" --include=build.ninja --include=flags.make |
           sed -E 's/^ *(CXX_)?INCLUDES *= *//' | tr ' ' '\n' |
           sed -e 's/^-I//' | grep -v -E '^(-isystem)?$' | sort -u)
if [ -z "$includes" ] || echo "$includes" | grep -v -q "^$stage/"; then
  echo "the plug-in was compiled against more than the staging prefix:" >&2
  echo "$includes" >&2
  exit 1
fi
exports=$(nm -D --defined-only "$module" | awk '{print $3}' | grep -v -E '^(_init|_fini)$' || true)
if [ "$exports" != "CreateNorvPlugin" ]; then
  echo "the plug-in exports more than CreateNorvPlugin:" >&2
  echo "$exports" | head -20 >&2
  exit 1
fi
NORV_SDK_PLUGIN_MODULE=$module "$program" "$@"
