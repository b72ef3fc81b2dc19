# The backend's benchmarks link its internal library.
set(BENCH_LIBS backend_core)
