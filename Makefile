# The two set-up commands: `make play` and `make test`. Both install the Debian
# packages they need, configure, build and then play or test.

JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CLANG_BUILD ?= build-clang
DEBS := cmake g++ clang make pkg-config libbullet-dev libsdl2-dev libopenal-dev libimgui-dev \
        nlohmann-json3-dev libstb-dev libgtest-dev libgmock-dev libbenchmark-dev \
        libgl-dev libegl-dev libegl-mesa0 libgl1-mesa-dri libgles2 fonts-dejavu-core

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps build asan clang play test bench check clean

deps:
	@missing=$$(for p in $(DEBS); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing >/dev/null; \
	fi

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(ASAN_BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DWARREN_SANITIZE=ON -DWARREN_BENCH=OFF

# The web build's compiler is clang, so the whole tree builds with it too.
$(CLANG_BUILD)/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Everything built with clang, and its tests run.
clang: deps $(CLANG_BUILD)/CMakeCache.txt
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

play: build
	$(BUILD)/app/warren

# Every test, in the optimised build, again under the address and
# undefined-behaviour sanitizers, and again built with clang.
test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory clang JOBS=$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

check: build
	$(BUILD)/app/warren --check levels/default.json

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD)
