# Sourced by the build scripts: the compiler cache keys on paths relative to
# the checkout, so a second clone, or the same one moved, reuses what an
# earlier build compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
# Qt's test library puts the source and build folders of every program that
# links it on the command line; nothing of ours expands them (no QFINDTESTDATA,
# no QTEST_MAIN), so they must not keep a second clone from the cache.
export CCACHE_IGNOREOPTIONS=${CCACHE_IGNOREOPTIONS:-"-DQT_TESTCASE_BUILDDIR=* -DQT_TESTCASE_SOURCEDIR=*"}
