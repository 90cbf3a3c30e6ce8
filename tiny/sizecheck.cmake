# cmake -DFILE=... -DPAYLOAD=... -DLIMIT=... -P sizecheck.cmake: prints the
# packed program's size and the unpacking stub's share, and fails above LIMIT.
file(SIZE "${FILE}" size)
file(SIZE "${PAYLOAD}" payload)
math(EXPR stub "${size} - ${payload}")
math(EXPR spare "${LIMIT} - ${size}")
message("rain64: ${size} bytes packed (unpacking stub and headers ${stub}), ${spare} of ${LIMIT} to spare")
if(size GREATER LIMIT)
  message(FATAL_ERROR "rain64 is ${size} bytes, over the limit of ${LIMIT}")
endif()
