# Results are bit-exact IEEE doubles on every build: no contraction to FMA,
# no fast-math, and on 32-bit x86 SSE2 arithmetic instead of x87's wider registers.
# The Octave package's Makefile takes the same flags from these variables.
set(QUORLEX_FP_FLAGS -ffp-contract=off -fno-fast-math)
set(QUORLEX_FP_FLAGS_X86_32 -msse2 -mfpmath=sse)
add_compile_options(${QUORLEX_FP_FLAGS})
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(${QUORLEX_FP_FLAGS_X86_32})
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(QUORLEX_WERROR)
  add_compile_options(-Werror)
endif()

if(QUORLEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(QUORLEX_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
