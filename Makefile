# One-word entry points; CMake does the work.
JOBS ?= $(shell nproc)
RELEASE_DIR := build/release
TEST_DIR := build/test
SAMPLE := examples/sample

.PHONY: all build run test install clean format

all: build

build:
	cmake -S . -B $(RELEASE_DIR) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target pawnshift

run: build
	rm -rf build/sample && mkdir -p build/sample && cp $(SAMPLE).* build/sample/
	$(RELEASE_DIR)/pawnshift build/sample/sample.bfi
	@echo; echo "--- build/sample/sample.pgn ---"; cat build/sample/sample.pgn

test:
	cmake -S . -B $(TEST_DIR) -DCMAKE_BUILD_TYPE=Debug -DPAWNSHIFT_TESTS=ON \
	  -DPAWNSHIFT_SANITIZE=ON -DPAWNSHIFT_WERROR=ON >/dev/null
	cmake --build $(TEST_DIR) -j $(JOBS)
	cd $(TEST_DIR) && ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(RELEASE_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
