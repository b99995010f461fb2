# The Octave package: `cmake --build build --target octave-package` writes
# build/quorlex-<version>.tar.gz, laid out for `pkg install`, which builds the
# modules from src/ with mkoctfile. Their sources, and the compile options
# that single sources carry (instruction sets of the fast kernels), are
# those of the modules' CMake targets and of the project's libraries that
# they link, so they are kept in one place.

# Appends to OUT_VAR one entry "path|options" for each source of TARGET and
# of the project libraries it links: the path from the project root and the
# source's own compile options, separated by blanks; and to DEFINITIONS_VAR the
# compile definitions of TARGET and of those libraries (what makes the
# gateway an Octave one).
function(quorlex_collect_sources target out_var definitions_var)
  set(found ${${out_var}})
  set(defined ${${definitions_var}})
  get_target_property(own ${target} COMPILE_DEFINITIONS)
  if(own)
    list(APPEND defined ${own})
  endif()
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    get_source_file_property(options ${path} DIRECTORY ${dir} COMPILE_OPTIONS)
    if(NOT options)
      set(options)
    endif()
    string(JOIN " " options ${options})
    file(RELATIVE_PATH path ${PROJECT_SOURCE_DIR} ${path})
    list(APPEND found "${path}|${options}")
  endforeach()
  get_target_property(libraries ${target} LINK_LIBRARIES)
  foreach(library IN LISTS libraries)
    if(TARGET ${library})
      get_target_property(imported ${library} IMPORTED)
      get_target_property(type ${library} TYPE)
      if(NOT imported AND type MATCHES "^(STATIC|OBJECT)_LIBRARY$")
        quorlex_collect_sources(${library} found defined)
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES found)
  list(REMOVE_DUPLICATES defined)
  set(${out_var} ${found} PARENT_SCOPE)
  set(${definitions_var} ${defined} PARENT_SCOPE)
endfunction()

# Adds the target octave-package for the modules of FUNCTIONS, each built by
# the target <name>_octave from its gateway file QUORLEX_GATEWAY_<name> and
# the libraries it links, each with octave/<name>.m as its help text.
function(quorlex_add_octave_package functions)
  set(entries)
  set(definitions)
  set(gateways)
  set(help_files)
  set(module_deps)
  set(modules)
  foreach(function IN LISTS functions)
    quorlex_collect_sources(${function}_octave entries definitions)
    file(RELATIVE_PATH gateway ${PROJECT_SOURCE_DIR} ${QUORLEX_GATEWAY_${function}})
    list(APPEND gateways ${gateway})
    list(APPEND help_files octave/${function}.m)
    list(APPEND modules ${function}.mex)
    string(REGEX REPLACE "\\.cpp$" ".o" object ${gateway})
    string(APPEND module_deps "${function}.mex: ${object}\n")
  endforeach()
  list(FILTER entries INCLUDE REGEX "\\.cpp\\|")
  list(SORT entries)

  # Sources without options of their own build everywhere. Those with
  # machine options (-m...) are the x86 kernels, which CMake adds on x86
  # only: the package's Makefile, which may run on another machine, builds
  # them when its compiler targets x86, each with its options.
  set(sources)
  set(x86_sources)
  set(source_flags)
  foreach(entry IN LISTS entries)
    string(REGEX REPLACE "\\|.*" "" source "${entry}")
    string(REGEX REPLACE "^[^|]*\\|" "" options "${entry}")
    if(source IN_LIST gateways)
      if(NOT options STREQUAL "")
        message(FATAL_ERROR "octave-package: the gateway file ${source} has options of its own")
      endif()
    elseif(options STREQUAL "")
      list(APPEND sources ${source})
    elseif(options MATCHES "^-m[^ ]*( -m[^ ]*)*$")
      list(APPEND x86_sources ${source})
      string(REGEX REPLACE "\\.cpp$" ".o" object ${source})
      string(APPEND source_flags "${object}: SOURCE_FLAGS := ${options}\n")
    else()
      message(FATAL_ERROR "octave-package: ${source} has compile options of its own "
                          "(${options}) that are not machine options")
    endif()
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

  # build_quorlex.m has no CMake to ask; a test compares what it compiles,
  # and with which options, with this list.
  string(REPLACE "|" " " plan "${entries}")
  list(TRANSFORM plan STRIP)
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
  add_custom_command(
    OUTPUT ${tarball}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/src ${stage}/inst
    COMMAND ${CMAKE_COMMAND} -E copy ${work}/DESCRIPTION ${templates}/INDEX ${templates}/post_install.m
            ${PROJECT_SOURCE_DIR}/NEWS ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${stage}/COPYING
    COMMAND ${CMAKE_COMMAND} -E copy ${work}/Makefile ${stage}/src/Makefile
    COMMAND ${CMAKE_COMMAND} -E copy ${help_paths} ${stage}/inst
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E tar czf ${tarball} ${name}
    WORKING_DIRECTORY ${work}
    DEPENDS ${inputs} ${work}/DESCRIPTION ${work}/Makefile ${templates}/INDEX ${templates}/post_install.m
            ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/NEWS ${help_paths}
    COMMENT "Octave package ${tarball}"
    VERBATIM)
  add_custom_target(octave-package DEPENDS ${tarball})
  set(QUORLEX_OCTAVE_PACKAGE ${tarball} PARENT_SCOPE)
endfunction()
