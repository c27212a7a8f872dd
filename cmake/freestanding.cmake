# The intro itself: freestanding, no heap, no exceptions, no RTTI, no static constructors.
# KORVEL_FREESTANDING_FLAGS suit any compiler (the DOS build's g++, the page's clang);
# KORVEL_HOST_FREESTANDING_FLAGS add what only the main build's compiler takes.
set(KORVEL_FREESTANDING_FLAGS
  -ffreestanding -fno-exceptions -fno-rtti -fno-threadsafe-statics -Werror=unused-result)
set(KORVEL_HOST_FREESTANDING_FLAGS ${KORVEL_FREESTANDING_FLAGS})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  list(APPEND KORVEL_HOST_FREESTANDING_FLAGS -Werror=global-constructors)
endif()
# The core's graphics memory access is inline from the host's own header; the virtual PC's for
# every native host.
set(KORVEL_VPC_PLATFORM_HOST "KORVEL_PLATFORM_HOST=\"vpc/platform_host.h\"")

# korvel_freestanding(TARGET): TARGET, compiled by the main build's compiler, holds freestanding
# code that reaches the graphics memory through the virtual PC.
function(korvel_freestanding target)
  target_compile_options(${target} PRIVATE ${KORVEL_HOST_FREESTANDING_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${target} PUBLIC ${KORVEL_VPC_PLATFORM_HOST})
endfunction()
