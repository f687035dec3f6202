# A program that must stand on the pure cores holds none of the screen's
# code: no symbol that the platform's keyboard, graphics or window objects
# define, and no SDL or Xlib symbol.
#   cmake -DNM=<nm> -DPROGRAM=<file> -DOBJECTS=<object|object|...> -P check_program_symbols.cmake
# OBJECTS are the platform library's objects; those of the screen are picked
# from them by name.
cmake_minimum_required(VERSION 3.20)
foreach(v NM PROGRAM OBJECTS)
  if(NOT ${v})
    message(FATAL_ERROR "usage: cmake -DNM=<nm> -DPROGRAM=<file> -DOBJECTS=<a|b|...> -P check_program_symbols.cmake")
  endif()
endforeach()
set(screen_objects "/(keyboard|key_names|key_script|graphics|platform|headless_backend|font_8x8)\\.cpp\\.o$")

function(defined_symbols file out)
  execute_process(COMMAND ${NM} --defined-only --extern-only ${file} OUTPUT_VARIABLE text RESULT_VARIABLE rc
                  ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${file}")
  endif()
  string(REGEX MATCHALL "[^\n]+" lines "${text}")
  set(names "")
  foreach(l ${lines})
    # Strong definitions only: weak ones (inline functions, the personality
    # routine's reference) sit in every object.
    if(l MATCHES "^[0-9a-fA-F ]+ [TDBR] ([^ ]+)$")
      list(APPEND names "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

string(REPLACE "|" ";" objects "${OBJECTS}")
set(screen "")
set(used_objects 0)
foreach(o ${objects})
  if(o MATCHES "${screen_objects}")
    math(EXPR used_objects "${used_objects} + 1")
    defined_symbols(${o} names)
    list(APPEND screen ${names})
  endif()
endforeach()
if(used_objects EQUAL 0 OR NOT screen)
  message(FATAL_ERROR "no keyboard, graphics or window object among ${OBJECTS}")
endif()

execute_process(COMMAND ${NM} ${PROGRAM} OUTPUT_VARIABLE all RESULT_VARIABLE rc ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} could not read ${PROGRAM}")
endif()
defined_symbols(${PROGRAM} defined)
set(found "")
foreach(s ${defined})
  if(s IN_LIST screen)
    list(APPEND found "${s}")
  endif()
endforeach()
string(REGEX MATCHALL "[ \t](SDL_[A-Za-z0-9_]+|XOpenDisplay|XCloseDisplay)" libraries "${all}")
list(APPEND found ${libraries})
if(found)
  list(REMOVE_DUPLICATES found)
  list(LENGTH found n)
  execute_process(COMMAND c++filt ${found} OUTPUT_VARIABLE readable ERROR_QUIET)
  # Unwrapped (a status line is printed as it is), so the names can be matched.
  message(STATUS "symbols of the screen in ${PROGRAM}:\n${readable}")
  message(FATAL_ERROR "${PROGRAM} holds ${n} symbol(s) of the screen")
endif()
get_filename_component(name ${PROGRAM} NAME)
message(STATUS "${name}: no keyboard, graphics or window symbol")
