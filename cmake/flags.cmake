# Results are bit-exact IEEE doubles on every build: no contraction to FMA,
# no fast-math, and on 32-bit x86 SSE2 arithmetic instead of x87's wider registers.
add_compile_options(-ffp-contract=off -fno-fast-math)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i[3-6]86|x86)$")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wshadow)
if(QUORLEX_WERROR)
  add_compile_options(-Werror)
endif()

if(QUORLEX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
