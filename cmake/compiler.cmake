# Compiler settings shared by the native build and the web page: C++20, a
# Release build at -O2 unless asked otherwise, warnings on. Frames must come
# out bit-identical everywhere: no fast-math, no fused multiply-add
# contraction, no host-specific instruction sets.
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
set(CMAKE_CXX_FLAGS_RELEASE "-O2")
set(CMAKE_C_FLAGS_RELEASE "-O2")
