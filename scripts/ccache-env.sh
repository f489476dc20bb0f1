# Sourced by the build scripts: compile through ccache when it is there, so
# that a second tree or a fresh clone of the same sources reuses the objects
# an earlier build made.  Paths below the checkout are hashed relative to it,
# so the clone's folder does not matter.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$top"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
  # The tests' precompiled headers can be cached only with these.
  export CCACHE_SLOPPINESS=pch_defines,time_macros
fi
