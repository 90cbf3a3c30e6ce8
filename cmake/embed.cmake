# The show's data files go into a program through an assembler file: each
# file's bytes under the symbol the code knows them by, then <symbol>End just
# past them. The native program, rain64 and the web page write those entries
# in the sections and assembler syntax of their own, from this one list.

# The files of data/, each after its symbol.
set(RAIN_DATA_FILES
  DataSong     song.mod
  DataFont     font.bin
  DataNames    names.bin
  DataLogo     logo.bin
  DataBanner   banner.bin
  DataFaces    faces.bin
  DataImage1   image1.bin
  DataImage2   image2.bin
  DataPictures pictures.bin
  DataTiles    tiles.bin
  DataSpinMesh spin.mesh
  DataFlyMesh  fly.mesh)

# rain_embed_entries(<text-var> <deps-var> <dir> <template> [<symbol> <file>]...)
# Appends <template> to <text-var> once for each symbol and file, with @sym@,
# @path@ (<dir>/<file>) and @size@ (the file's size in bytes) filled in, and
# each path to <deps-var>: the files the assembled object is rebuilt after.
function(rain_embed_entries text_var deps_var dir template)
  set(text "${${text_var}}")
  set(deps "${${deps_var}}")
  set(pairs ${ARGN})
  list(LENGTH pairs n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
      math(EXPR j "${i} + 1")
      list(GET pairs ${i} sym)
      list(GET pairs ${j} file)
      set(path "${dir}/${file}")
      file(SIZE "${path}" size)
      list(APPEND deps "${path}")
      string(CONFIGURE "${template}" entry @ONLY)
      string(APPEND text "${entry}")
    endforeach()
  endif()
  set(${text_var} "${text}" PARENT_SCOPE)
  set(${deps_var} "${deps}" PARENT_SCOPE)
endfunction()

# rain_data_names(<out-var> [<symbol> <file>]...): the files alone.
function(rain_data_names out_var)
  set(pairs ${ARGN})
  set(files "")
  list(LENGTH pairs n)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 1 ${last} 2)
      list(GET pairs ${i} file)
      list(APPEND files "${file}")
    endforeach()
  endif()
  set(${out_var} "${files}" PARENT_SCOPE)
endfunction()
