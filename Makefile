# Front end for the usual tasks. Run as root on Debian 12: `make demo`, `make test`.
PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev libgtest-dev \
            firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils \
            fonts-dejavu-core xdg-utils time clang libclang-rt-14-dev libfuzzer-14-dev

SANITIZE ?= 0
ifeq ($(SANITIZE),1)
BUILD_DIR ?= build-sanitize
CMAKE_FLAGS += -DOV_SANITIZE=ON
else
BUILD_DIR ?= build
endif
JOBS ?= $(shell nproc)
DEMO_DIR ?= $(CURDIR)/demo-install

.PHONY: deps build test demo fuzz clean
FUZZ_SECONDS ?= 60

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	else echo "All packages present."; fi

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 900

demo: build
	tools/make-demo.sh $(BUILD_DIR)/bin $(DEMO_DIR)

# Each fuzz target for FUZZ_SECONDS (or FUZZ_RUNS executions) on its seeds (clang's libFuzzer).
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DOV_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target fuzz_all
	FUZZ_RUNS=$(FUZZ_RUNS) fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-sanitize build-fuzz
