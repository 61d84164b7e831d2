# Every outside library the kit uses, gathered in one interface target. Headers are included as
# system headers so their warnings stay out of ours.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(DEP IMPORTED_TARGET REQUIRED
  pugixml libpng libjpeg libagg lcms2 freetype2 fontconfig fribidi sqlite3)

add_library(vistrel_deps INTERFACE)
get_target_property(_dep_includes PkgConfig::DEP INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(vistrel_deps SYSTEM INTERFACE ${_dep_includes})
target_link_libraries(vistrel_deps INTERFACE PkgConfig::DEP ZLIB::ZLIB Threads::Threads)

# libtiff (with Lerc, JBIG, libdeflate and WebP), OpenJPEG and giflib: the program loads each when a
# picture of its kind is first read or written (platform/rtl/LateLibrary.h), not at start; only the
# tests, which write their fixtures with them, link them.
pkg_check_modules(LATE_DEP IMPORTED_TARGET REQUIRED libtiff-4 libopenjp2)
find_library(GIF_LIBRARY gif REQUIRED)
get_target_property(_late_includes PkgConfig::LATE_DEP INTERFACE_INCLUDE_DIRECTORIES)
target_include_directories(vistrel_deps SYSTEM INTERFACE ${_late_includes})
add_library(vistrel_late_deps INTERFACE)
target_link_libraries(vistrel_late_deps INTERFACE PkgConfig::LATE_DEP ${GIF_LIBRARY})

# libuemf: the record layouts of EMF and WMF, and the writer the tests make their fixtures with.
find_library(UEMF_LIBRARY uemf REQUIRED)
target_link_libraries(vistrel_deps INTERFACE ${UEMF_LIBRARY})

# libcups: the print queues' jobs are handed over through it. The program loads it when a queue is
# first asked for (platform/print/CupsPrinter.cpp); only the tests' and benchmarks' own queues link it.
find_library(CUPS_LIBRARY cups REQUIRED)

# The contacts' import and export formats of other programs, each through the library made for it,
# load in the reader program only (vistrel_readers); shapelib only writes the tests' dBase tables.
pkg_check_modules(CONTACTS_DEP IMPORTED_TARGET REQUIRED
  pxlib libxml-2.0 libwps-0.4 librevenge-0.0 librevenge-stream-0.0 librevenge-generators-0.0 libmdb libpst odbc
  wv-1.0 shapelib libzip xlsxwriter freexl)
find_library(READSTAT_LIBRARY readstat REQUIRED)
add_library(vistrel_reader_deps INTERFACE)
get_target_property(_contacts_includes PkgConfig::CONTACTS_DEP INTERFACE_INCLUDE_DIRECTORIES)
# Their headers stay on the kit's include path, so that moving the libraries cost no rebuild of it.
target_include_directories(vistrel_deps SYSTEM INTERFACE ${_contacts_includes})
target_link_libraries(vistrel_reader_deps INTERFACE PkgConfig::CONTACTS_DEP ${READSTAT_LIBRARY})
# Each family's module links its own libraries alone.
pkg_check_modules(READER_PARADOX IMPORTED_TARGET REQUIRED pxlib)
pkg_check_modules(READER_HTML IMPORTED_TARGET REQUIRED libxml-2.0)
pkg_check_modules(READER_WPS IMPORTED_TARGET REQUIRED
  libwps-0.4 librevenge-0.0 librevenge-stream-0.0 librevenge-generators-0.0)
pkg_check_modules(READER_ACCESS IMPORTED_TARGET REQUIRED libmdb)
pkg_check_modules(READER_WORD IMPORTED_TARGET REQUIRED wv-1.0)
pkg_check_modules(READER_ODBC IMPORTED_TARGET REQUIRED odbc)
pkg_check_modules(READER_OUTLOOK IMPORTED_TARGET REQUIRED libpst)
pkg_check_modules(READER_OFFICE IMPORTED_TARGET REQUIRED libzip xlsxwriter freexl pugixml)
set(READER_paradox_LIBRARIES PkgConfig::READER_PARADOX)
set(READER_html_LIBRARIES PkgConfig::READER_HTML)
set(READER_wps_LIBRARIES PkgConfig::READER_WPS)
set(READER_access_LIBRARIES PkgConfig::READER_ACCESS)
set(READER_word_LIBRARIES PkgConfig::READER_WORD)
set(READER_odbc_LIBRARIES PkgConfig::READER_ODBC)
set(READER_spss_LIBRARIES ${READSTAT_LIBRARY})
set(READER_outlook_LIBRARIES PkgConfig::READER_OUTLOOK)
set(READER_office_LIBRARIES PkgConfig::READER_OFFICE)

# The picture reader's libraries (never the kit's), each kind's in its module alone: PDF, PostScript
# and EPS, DICOM, JPEG XR and camera raw.
pkg_check_modules(PICTURE_PDF IMPORTED_TARGET REQUIRED poppler-glib cairo)
pkg_check_modules(PICTURE_JXR IMPORTED_TARGET REQUIRED libjxr)
pkg_check_modules(PICTURE_RAW IMPORTED_TARGET REQUIRED libraw)
find_library(GS_LIBRARY gs REQUIRED)
set(PICTURE_READER_dicom_LIBRARIES "")
foreach(lib dcmimage dcmimgle dcmjpeg dcmjpls dcmdata ijg8 ijg12 ijg16 dcmtkcharls oflog ofstd)
  find_library(DCMTK_${lib}_LIBRARY ${lib} REQUIRED)
  list(APPEND PICTURE_READER_dicom_LIBRARIES ${DCMTK_${lib}_LIBRARY})
endforeach()
set(PICTURE_READER_pdf_LIBRARIES PkgConfig::PICTURE_PDF)
set(PICTURE_READER_ps_LIBRARIES ${GS_LIBRARY})
set(PICTURE_READER_jxr_LIBRARIES PkgConfig::PICTURE_JXR)
set(PICTURE_READER_raw_LIBRARIES PkgConfig::PICTURE_RAW Threads::Threads)
