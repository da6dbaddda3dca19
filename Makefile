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

# The web build: emscripten compiles the game, Debian's source packages give
# its libraries (built in WEB_DEPS), Chromium runs its tests.
WEB_DEPS ?= build-web-deps
WEB_BUILD ?= build-web-cmake
WEB_OUT ?= build-web
WEB_PORT ?= 8000
# `make serve-web HTTPS=1`: also https on WEB_HTTPS_PORT, with a certificate for
# WEB_ADDRESS (the machine's first address) from a certificate authority of
# this machine's own, kept in WEB_CERTS (make clean keeps it, so a phone
# installs the authority once).
WEB_HTTPS_PORT ?= 8443
WEB_CERTS ?= build-web-certs
WEB_ADDRESS ?= $(shell hostname -I 2>/dev/null | cut -d' ' -f1)
WEB_SERVE_DEBS := openssl
WEB_DEBS := emscripten dpkg-dev python3 nlohmann-json3-dev libgl-dev fonts-dejavu-core
WEB_TEST_DEBS := chromium
# emscripten's JavaScript optimizer needs Debian's acorn module (a Node.js
# from outside Debian does not look in /usr/share/nodejs by itself).
WEB_ENV := NODE_PATH=/usr/share/nodejs WARREN_WEB_DEPS=$(abspath $(WEB_DEPS))/prefix

.PHONY: deps build asan clang play test bench check clean web web-deps serve-web test-web test-web-if-present bench-web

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

# The web build's compiler is clang, so the whole tree builds with it too,
# under clang's undefined-behaviour sanitizer.
$(CLANG_BUILD)/CMakeCache.txt: | deps
	CC=clang CXX=clang++ cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWARREN_UBSAN=ON

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

asan: deps $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# Everything built with clang, and its tests run; a sanitizer finding fails the test.
clang: deps $(CLANG_BUILD)/CMakeCache.txt
	cmake --build $(CLANG_BUILD) -j $(JOBS)
	cd $(CLANG_BUILD) && ctest --output-on-failure -j $(JOBS)

play: build
	$(BUILD)/app/warren

# Every test, in the optimised build, again under the address and
# undefined-behaviour sanitizers, and again built with clang under its
# undefined-behaviour sanitizer.
test: build asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory clang JOBS=$(JOBS)
	$(MAKE) --no-print-directory test-web-if-present JOBS=$(JOBS)

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b"; done

check: build
	$(BUILD)/app/warren --check levels/default.json

# Installs what the listed Debian packages lack (the list is the argument).
define install_debs
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing >/dev/null; \
	fi
endef

# apt-get source needs deb-src lines: the configured Debian archives' own.
web-deps:
	$(call install_debs,$(WEB_DEBS))
	@if ! grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then \
	  echo "Adding deb-src lines for the configured Debian archives"; \
	  if [ -f /etc/apt/sources.list.d/debian.sources ]; then \
	    sed 's/^Types: deb$$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources \
	      | $(SUDO) tee /etc/apt/sources.list.d/warren-deb-src.sources >/dev/null; \
	  else \
	    sed -n 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list | $(SUDO) tee /etc/apt/sources.list.d/warren-deb-src.list >/dev/null; \
	  fi; \
	  $(SUDO) apt-get update -qq; \
	fi
	$(WEB_ENV) app/web/build_deps.sh $(WEB_DEPS) $(JOBS)

$(WEB_BUILD)/CMakeCache.txt: | web-deps
	$(WEB_ENV) cmake -S . -B $(WEB_BUILD) -DCMAKE_TOOLCHAIN_FILE=app/web/toolchain.cmake -DCMAKE_BUILD_TYPE=Release \
	  -DWARREN_TESTS=OFF -DWARREN_BENCH=OFF -DWARREN_WEB_OUT=$(abspath $(WEB_OUT))

# The page, the module and the levels as static files in $(WEB_OUT)/.
web: web-deps $(WEB_BUILD)/CMakeCache.txt
	$(WEB_ENV) cmake --build $(WEB_BUILD) -j $(JOBS)

# Serves $(WEB_OUT)/ to the network: on a phone, open http://THIS-MACHINE:$(WEB_PORT)/.
# HTTPS=1: also https://THIS-MACHINE:$(WEB_HTTPS_PORT)/, where the game installs
# as an app that plays offline; the phone installs the machine's certificate
# authority from http://THIS-MACHINE:$(WEB_PORT)/warren-ca.crt once.
serve-web: web
ifeq ($(HTTPS),1)
	$(call install_debs,$(WEB_SERVE_DEBS))
	python3 app/web/serve.py $(WEB_OUT) --port $(WEB_PORT) --https $(WEB_CERTS) --https-port $(WEB_HTTPS_PORT) \
	  $(if $(WEB_ADDRESS),--address $(WEB_ADDRESS))
else
	python3 app/web/serve.py $(WEB_OUT) --port $(WEB_PORT) $(if $(WEB_ADDRESS),--address $(WEB_ADDRESS))
endif

# The browser tests: the web build in a headless Chromium, against the desktop build
# (and the https serving, with openssl).
# WEB_SHOTS=DIR keeps a screenshot of each level on a phone and a large touch screen there.
test-web: web build
	$(call install_debs,$(WEB_TEST_DEBS) $(WEB_SERVE_DEBS))
	python3 tests/web/web_test.py --site $(WEB_OUT) --warren $(BUILD)/app/warren $(if $(WEB_SHOTS),--screenshots $(WEB_SHOTS))

# Inside `make test`: the browser tests when emscripten, Chromium and a web build are there.
test-web-if-present:
	@if command -v emcc >/dev/null && command -v chromium >/dev/null && [ -f $(WEB_BUILD)/CMakeCache.txt ]; then \
	  $(MAKE) --no-print-directory test-web JOBS=$(JOBS); \
	else \
	  echo "Skipping the browser tests: they need emcc, chromium and a web build (make web; make test-web)"; \
	fi

bench-web: web build
	$(call install_debs,$(WEB_TEST_DEBS))
	python3 bench/web/bench_web.py --site $(WEB_OUT) --warren $(BUILD)/app/warren

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(CLANG_BUILD) $(WEB_BUILD) $(WEB_OUT) $(WEB_DEPS)
