# make run   - build the editor and start it (make run ARGS="file")
# make test  - build with sanitizers and run every test
# make bench - build optimised and run the benchmarks
# make install [PREFIX=/usr/local] [DESTDIR=/stage] - build optimised and
#              install the binary, the help file, the example start-up
#              file and the manual page under PREFIX
# make fuzz  - build the fuzz targets with clang and run each for a while
#              (make fuzz FUZZ_SECONDS=600)
# make soak  - drive the sanitizer build with random keys for a while
#              (make soak SOAK_SECONDS=3600); a failing run's keys are kept
#              in build/soak/
# make deb   - build the Debian package with its tests, then lintian; the
#              results go to build/deb/
# make deb-check - the package without its tests, lintian, and a check of
#              its files and maintainer scripts (nothing is installed)
#
# Each target first installs the Debian packages it needs that are missing
# (tools/need-packages; NO_INSTALL=1 only names them).

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 300
NEED = tools/need-packages

.PHONY: all run test bench install fuzz soak deb deb-check clean

all:
	$(NEED) build
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
	cmake --build build --target orvane

run: all
	./build/orvane $(ARGS)

# The tests that must not run as root say how they did as uid 65534 in
# unprivileged.log; it is shown at the end.
test:
	$(NEED) build test
	cmake -S . -B build/test-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF
	cmake --build build/test-san -j $(JOBS)
	rm -f build/test-san/unprivileged.log
	cd build/test-san && { ctest --output-on-failure -j $(JOBS) --timeout 300; s=$$?; \
	  if [ -s unprivileged.log ]; then echo "Run as uid 65534, since the tests run as root:"; \
	    sort unprivileged.log | sed 's/^/  /'; fi; exit $$s; }

bench:
	$(NEED) build bench
	cmake -S . -B build/bench-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=ON
	cmake --build build/bench-rel -j $(JOBS)
	@for b in build/bench-rel/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

fuzz:
	$(NEED) build fuzz
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DORVANE_FUZZ=ON -DORVANE_SANITIZE=ON -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF
	cmake --build build/fuzz -j $(JOBS)
	fuzz/run $(FUZZ_SECONDS)

soak:
	$(NEED) build test soak
	cmake -S . -B build/test-san -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANE_SANITIZE=ON -DORVANE_BENCH=OFF
	cmake --build build/test-san -j $(JOBS) --target orvane orvane_soak
	mkdir -p build/soak
	build/test-san/tests/orvane_soak --seconds $(SOAK_SECONDS) --keep build/soak

# The prefix is built in (the help file's place), so it is configured here.
install:
	$(NEED) build
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVANE_TESTS=OFF -DORVANE_BENCH=OFF -DCMAKE_INSTALL_PREFIX="$(PREFIX)"
	cmake --build build --target orvane
	DESTDIR="$(DESTDIR)" cmake --install build

deb:
	$(NEED) build test deb
	JOBS=$(JOBS) tools/deb build

deb-check:
	$(NEED) build deb
	JOBS=$(JOBS) tools/deb check

clean:
	rm -rf build
