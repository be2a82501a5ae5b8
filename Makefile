# Front end for the usual tasks. `make` builds with what is installed; `make demo` and
# `make test` install the missing Debian packages first (as root, Debian 12). `make help`
# lists the targets.
PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev firebird3.0-examples \
            firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils \
            fonts-dejavu-core xdg-utils time clang libclang-rt-14-dev libfuzzer-14-dev \
            xvfb xdotool x11-apps netpbm clang-format

SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DOV_SANITIZE=ON
else
BUILD_DIR ?= build
endif
JOBS ?= $(shell nproc)
DEMO_DIR ?= $(CURDIR)/demo-install

.PHONY: all help deps build test demo fuzz screenshots format format-check clean
FUZZ_SECONDS ?= 60

# The default: configure and build, installing nothing.
all:
	@command -v cmake >/dev/null && command -v ninja >/dev/null || \
	  { echo "cmake or ninja is missing: run 'make deps' as root first (or 'make build')."; exit 1; }
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

help:
	@echo "make             build into $(BUILD_DIR)/ with the packages already installed"
	@echo "make deps        install the missing Debian packages (root): $(words $(PACKAGES)) packages"
	@echo "make build       deps, then build"
	@echo "make test        build, then run every test through CTest (SANITIZE=1: with sanitizers)"
	@echo "make demo        build, assemble demo-install/ and run the migration on it"
	@echo "make fuzz        build the fuzz targets with clang and run each for FUZZ_SECONDS"
	@echo "make screenshots build, then take the README's window pictures (offscreen and on Xvfb) into docs/"
	@echo "make format      format every C++ source as .clang-format says"
	@echo "make format-check list the sources that differ from .clang-format (fails if any)"
	@echo "make clean       remove the build folders"
	@echo "make help        this list"

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	else echo "All packages present."; fi

build: deps
	$(MAKE) --no-print-directory all

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

demo: build
	tools/make-demo.sh $(BUILD_DIR)/bin $(DEMO_DIR)

# Each fuzz target for FUZZ_SECONDS (or FUZZ_RUNS executions) on its seeds (clang's libFuzzer).
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DOV_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	FUZZ_RUNS=$(FUZZ_RUNS) fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

# The offscreen pictures come from the window tests, the others from a real X server (Xvfb).
screenshots: build
	cd $(BUILD_DIR) && OV_SCREENSHOT_DIR=$(CURDIR)/docs ctest -R 'Window\.(StartRuns|ProgressBars|RehearsalButton)' --output-on-failure
	tools/readme-screenshots.sh $(BUILD_DIR) docs

# Every C++ source of ours; build folders hold none of them.
SOURCES_DIRS := common datacopy imgcopy launcher dbupdate bench fuzz tests tools
FORMAT_FILES = $(shell find $(SOURCES_DIRS) -name '*.cpp' -o -name '*.h')

format: deps
	clang-format -i $(FORMAT_FILES)

format-check: deps
	@clang-format --dry-run --Werror $(FORMAT_FILES) && echo "$(words $(FORMAT_FILES)) sources as .clang-format has them."

clean:
	rm -rf build build-sanitize build-fuzz
