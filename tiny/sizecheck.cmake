# cmake -DFILE=... -DPAYLOAD=... -DLIMIT=... [-DSTRICT=1] -P sizecheck.cmake:
# prints the packed program's size and the unpacking stub's share; above
# LIMIT it fails when STRICT (the release compiler, GCC), else warns.
file(SIZE "${FILE}" size)
file(SIZE "${PAYLOAD}" payload)
math(EXPR stub "${size} - ${payload}")
math(EXPR spare "${LIMIT} - ${size}")
message("rain64: ${size} bytes packed (unpacking stub and headers ${stub}), ${spare} of ${LIMIT} to spare")
if(size GREATER LIMIT)
  if(STRICT)
    message(FATAL_ERROR "rain64 is ${size} bytes, over the limit of ${LIMIT}")
  endif()
  message(WARNING "rain64 is ${size} bytes, over the limit of ${LIMIT} (the limit is kept with GCC)")
endif()
