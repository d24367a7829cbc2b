# Front door: `make` builds, `make run` boots the virtual board, `make test` runs
# every test. run and test first install whatever is missing (tools/setup.sh).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
ARGS ?=

.PHONY: all setup configure run test clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	@test -f $(BUILD)/gtest32/lib/libgtest.a || bash tools/setup.sh
	cmake -S . -B $(BUILD) -G Ninja

configure: $(BUILD)/build.ninja

setup:
	@bash tools/setup.sh

run: setup all
	$(BUILD)/ombrix $(ARGS)

test: setup all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

clean:
	rm -rf $(BUILD)/CMakeFiles $(BUILD)/build.ninja $(BUILD)/ombrix
