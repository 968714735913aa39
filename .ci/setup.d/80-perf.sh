#!/usr/bin/env bash
# valgrind for the instruction-count leg; Google Benchmark for building the benchmark.
set -eu
apt-get install -y -qq --no-install-recommends valgrind libbenchmark-dev >/dev/null
