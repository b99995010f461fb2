# The Octave package: `cmake --build build --target octave-package` writes
# build/quorlex-<version>.tar.gz, laid out for `pkg install`, which builds the
# modules from src/ with mkoctfile. Their sources are each function's gateway
# file (gateway/functions.txt), the shared gateway files and the core's of
# core/sources.txt, whose x86 kernels and floating-point flags the package's
# Makefile takes from there too.

# Appends to DEFINITIONS_VAR the compile definitions of TARGET and of the
# project libraries it links (what makes the gateway an Octave one).
function(quorlex_collect_definitions target definitions_var)
  set(defined ${${definitions_var}})
  get_target_property(own ${target} COMPILE_DEFINITIONS)
  if(own)
    list(APPEND defined ${own})
  endif()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(imported ${library} IMPORTED)
      get_target_property(type ${library} TYPE)
      if(NOT imported AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
        quorlex_collect_definitions(${library} defined)
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES defined)
  set(${definitions_var} ${defined} PARENT_SCOPE)
endfunction()

# Adds the target octave-package for the modules of FUNCTIONS, each built by
# the target <name>_octave from its gateway file QUORLEX_GATEWAY_<name> and
# the shared sources, each with octave/<name>.m as its help text.
function(quorlex_add_octave_package functions)
  set(definitions)
  set(gateways)
  set(help_files)
  set(module_deps)
  set(modules)
  foreach(function IN LISTS functions)
    quorlex_collect_definitions(${function}_octave definitions)
    file(RELATIVE_PATH gateway ${PROJECT_SOURCE_DIR} ${QUORLEX_GATEWAY_${function}})
    list(APPEND gateways ${gateway})
    list(APPEND help_files octave/${function}.m)
    list(APPEND modules ${function}.mex)
    string(REGEX REPLACE "\\.cpp$" ".o" object ${gateway})
    string(APPEND module_deps "${function}.mex: ${object}\n")
  endforeach()

  # The shared sources build everywhere. The x86 kernels do on x86 only: the
  # package's Makefile, which may run on another machine, builds them when
  # its compiler targets x86, each with its flags.
  set(sources)
  foreach(source IN LISTS QUORLEX_GATEWAY_SHARED)
    file(RELATIVE_PATH source ${PROJECT_SOURCE_DIR} ${source})
    list(APPEND sources ${source})
  endforeach()
  list(TRANSFORM QUORLEX_CORE_SOURCES PREPEND core/ OUTPUT_VARIABLE core_sources)
  list(APPEND sources ${core_sources})
  set(x86_sources)
  set(source_flags)
  set(x86_plan)
  foreach(source IN LISTS QUORLEX_CORE_X86_SOURCES)
    list(APPEND x86_sources core/${source})
    string(JOIN " " flags ${QUORLEX_SOURCE_FLAGS_${source}})
    string(REGEX REPLACE "\\.cpp$" ".o" object core/${source})
    string(APPEND source_flags "${object}: SOURCE_FLAGS := ${flags}\n")
    list(APPEND x86_plan "core/${source} ${flags}")
  endforeach()

  # Headers are not target sources: take those beside the sources.
  set(headers)
  foreach(source IN LISTS gateways sources x86_sources)
    get_filename_component(dir ${source} DIRECTORY)
    file(GLOB beside RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND headers ${beside})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  list(SORT headers)

  set(name quorlex-${PROJECT_VERSION})
  set(work ${CMAKE_BINARY_DIR}/octave-package)
  set(stage ${work}/${name})
  set(tarball ${CMAKE_BINARY_DIR}/${name}.tar.gz)

  # build_quorlex.m reads core/sources.txt and gateway/functions.txt by
  # itself; a test compares what it compiles, and with which flags, with what
  # CMake makes of them here (on this machine).
  set(plan ${gateways} ${sources})
  if(QUORLEX_X86)
    list(APPEND plan ${x86_plan})
  endif()
  string(JOIN "\n" plan ${plan})
  file(WRITE ${work}/module_sources.txt "${plan}\n")
  set(QUORLEX_MODULE_SOURCES_FILE ${work}/module_sources.txt PARENT_SCOPE)

  string(TIMESTAMP QUORLEX_PACKAGE_DATE "%Y-%m-%d" UTC)
  string(JOIN " " QUORLEX_PACKAGE_MODULES ${modules})
  set(QUORLEX_PACKAGE_MODULE_DEPS "${module_deps}")
  string(JOIN " " QUORLEX_PACKAGE_GATEWAYS ${gateways})
  string(JOIN " " QUORLEX_PACKAGE_SOURCES ${sources})
  string(JOIN " " QUORLEX_PACKAGE_X86_SOURCES ${x86_sources})
  string(JOIN " " QUORLEX_PACKAGE_HEADERS ${headers})
  list(TRANSFORM definitions PREPEND -D)
  string(JOIN " " QUORLEX_PACKAGE_DEFINITIONS ${definitions})
  string(JOIN " " QUORLEX_PACKAGE_FP_FLAGS ${QUORLEX_FP_FLAGS})
  string(JOIN " " QUORLEX_PACKAGE_FP_FLAGS_X86_32 ${QUORLEX_FP_FLAGS_X86_32})
  set(QUORLEX_PACKAGE_SOURCE_FLAGS "${source_flags}")
  set(templates ${PROJECT_SOURCE_DIR}/octave/package)
  configure_file(${templates}/DESCRIPTION.in ${work}/DESCRIPTION @ONLY)
  configure_file(${templates}/Makefile.in ${work}/Makefile @ONLY)

  set(copies)
  set(inputs)
  foreach(file IN LISTS gateways sources x86_sources headers)
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND copies
         COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/src/${dir}
         COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/${file} ${stage}/src/${file})
    list(APPEND inputs ${PROJECT_SOURCE_DIR}/${file})
  endforeach()

  list(TRANSFORM help_files PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE help_paths)
  # Functions written in the host's language (the cluster search), shipped
  # as they are: every octave/*.m that is no module's help, and octave/private/.
  file(GLOB host_paths ${PROJECT_SOURCE_DIR}/octave/*.m)
  list(REMOVE_ITEM host_paths ${help_paths})
  file(GLOB private_paths ${PROJECT_SOURCE_DIR}/octave/private/*)
  add_custom_command(
    OUTPUT ${tarball}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/src ${stage}/inst
    COMMAND ${CMAKE_COMMAND} -E copy ${work}/DESCRIPTION ${templates}/INDEX ${templates}/post_install.m
            ${PROJECT_SOURCE_DIR}/NEWS ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/COPYING
    COMMAND ${CMAKE_COMMAND} -E copy ${work}/Makefile ${stage}/src/Makefile
    COMMAND ${CMAKE_COMMAND} -E copy ${help_paths} ${host_paths} ${stage}/inst
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/inst/private
    COMMAND ${CMAKE_COMMAND} -E copy ${private_paths} ${stage}/inst/private
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E tar czf ${tarball} ${name}
    WORKING_DIRECTORY ${work}
    DEPENDS ${inputs} ${work}/DESCRIPTION ${work}/Makefile ${templates}/INDEX ${templates}/post_install.m
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS ${help_paths} ${host_paths}
            ${private_paths}
    COMMENT "Octave package ${tarball}"
    VERBATIM)
  add_custom_target(octave-package DEPENDS ${tarball})
  set(QUORLEX_OCTAVE_PACKAGE ${tarball} PARENT_SCOPE)
endfunction()
