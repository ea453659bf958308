# What makes a build of Sorvel fast. Most of a translation unit's time goes
# to parsing and instantiating the same standard, JSON, Qt and GoogleTest
# templates, so each target is compiled
#  - in unity batches: its sources are compiled SORVEL_UNITY_BATCH at a time,
#    each batch as one translation unit, so what they share is parsed,
#    instantiated and optimised once per batch instead of once per file;
#  - with a precompiled header of the common third-party headers of its
#    family of targets, made by one target and reused by the others
#    (REUSE_FROM).
#
# Unity batches: the files of a batch see each other's file-local names, so
# no two files of one target define the same name in an anonymous namespace
# (or a `using` alias, or `using namespace` at file scope): a helper two files
# need is shared in a header, anything else gets a name of its own. Then any
# batch size works; -DSORVEL_UNITY_BATCH=1000 compiles each target as one
# batch and proves it. A file with compile options of its own is named
# SEPARATE where its target is declared and compiled on its own.
#
# Precompiled headers: GCC takes one only where the macros defined when it
# was made are defined alike and the position-independence flags agree, so
# the families follow those flags:
#   engine        the engine's libraries and programs (no Qt);
#   kit           the app's kit (Qt Core, Concurrent, Sql, DBus; -fPIC as Qt asks);
#   ui            the widget libraries and programs (Qt Widgets, Gui, Svg).
# Only third-party and standard headers are listed: a change in the
# project's own headers never rebuilds them. The test families (engine_tests,
# kit_tests, ui_tests) have none: each test program is one batch, and a
# header made for one or two translation units costs more to write (13-16 s)
# than it saves them (2 s or less each, measured).
#
# Meta-object code: a source file whose header declares a Q_OBJECT class ends
# with `#include "moc_<header>.cpp"`, so that code is compiled in the file's
# own unity batch with its precompiled header; left to AUTOMOC's one
# mocs_compilation.cpp per target, it would parse the Qt headers once more
# per target, without the precompiled header.
#
# Qt's meta-object compiler expands every header a header includes, to see
# the macros and the types Qt declares, so for each of our headers it reads
# Qt's headers and, through them, the whole standard library: half a second
# a header. Nothing moc looks for is in the standard library's headers, so
# moc is not given the compiler's own include folders
# (cmake/moc-own-headers.in): a third of the time, the same files (compared
# over the whole build).
#
# SORVEL_UNITY=OFF and SORVEL_PRECOMPILE=OFF build file by file, with no
# precompiled header: the way to check that every file includes what it uses.
option(SORVEL_UNITY "Compile each target's sources in unity batches" ON)
# How many sources a batch holds is a trade between processor time and
# waiting. Every batch parses, instantiates and optimises (or, under the
# sanitizers, emits and instruments) its own copy of each inline function and
# template it uses, so one batch per target costs the least processor time:
# the kit in one batch takes 105 s in Release where five batches of 24 take
# 135 s, and under the sanitizers 130 s where four take 180 s. But a single
# batch is a single job, and the kit heads the build's longest chain (kit,
# design kit, pages, shell): with processors to spare, its batches side by
# side end sooner. So where the build has processors to spare (more than
# two: scripts/build.sh asks for it then), Release compiles 24 sources a
# batch, and a change to one file recompiles a fifth of the kit; on two
# processors, which are busy throughout either way, and in the sanitizer
# build, which ./test.sh runs after the Release build and its suite, each
# target is one batch. Either proves that any batch size works.
if(SORVEL_SANITIZE)
  set(SORVEL_UNITY_BATCH 0 CACHE STRING "Sources per unity batch (0: all)")
else()
  set(SORVEL_UNITY_BATCH 24 CACHE STRING "Sources per unity batch (0: all)")
endif()
# A test program is one batch (0: all its sources): its files instantiate the
# same GoogleTest, Qt and JSON templates over and over, and one batch compiles
# in two thirds of the time of three. Its batch waits for nothing but its own
# meta-object code (the programs it links are needed at its link only), so it
# starts early and runs beside the libraries.
set(SORVEL_UNITY_TEST_BATCH 0 CACHE STRING "Sources per unity batch of a test program (0: all)")
option(SORVEL_PRECOMPILE "Precompile the common third-party headers of each family of targets" ON)

set(SORVEL_PCH_STD
  <algorithm> <any> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <deque> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view>
  <system_error> <type_traits> <unordered_map> <utility> <variant> <vector>
  <fcntl.h> <sys/stat.h> <sys/types.h> <unistd.h>
  <nlohmann/json.hpp>)
set(SORVEL_PCH_QT_CORE
  <QByteArray> <QCoreApplication> <QDBusConnection> <QDBusMessage> <QDBusVariant> <QDateTime>
  <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonObject> <QJsonValue> <QObject> <QPointer>
  <QProcess> <QSet> <QStandardPaths> <QString> <QStringList> <QThreadPool> <QTimer> <QVariant>)
set(SORVEL_PCH_QT_WIDGETS
  <QAbstractButton> <QAccessible> <QApplication> <QColor> <QEvent> <QFont> <QFontMetricsF>
  <QGraphicsEffect> <QHBoxLayout> <QImage> <QLabel> <QLinearGradient> <QPainter> <QPainterPath>
  <QScrollArea> <QScrollBar> <QVBoxLayout> <QWidget>)

set(SORVEL_PCH_engine ${SORVEL_PCH_STD})
set(SORVEL_PCH_kit ${SORVEL_PCH_STD} ${SORVEL_PCH_QT_CORE})
set(SORVEL_PCH_ui ${SORVEL_PCH_STD} ${SORVEL_PCH_QT_CORE} ${SORVEL_PCH_QT_WIDGETS})

# Test programs run once per build, yet their code is where the compiler
# spends the most: in Release they are not optimised (-O0 compiles their
# batches in two thirds of -O1's time, and they run in about the same time:
# theirs goes to the code they test, which keeps the full optimisation, and
# to the programs they start).
#
# In the sanitizer build their own code has AddressSanitizer's checks but not
# UndefinedBehaviorSanitizer's: those guard the engine and kit code the tests
# call, compiled with both, while in the test programs' own code they added
# two fifths to each batch's compile (the kit tests' batch: 108 s with them,
# 77 s without) and checked only GoogleTest's and the test cases' arithmetic.
#
# Their meta-object code is made without waiting for the libraries they link
# (AUTOGEN_ORIGIN_DEPENDS), so their batches can start before those are built.
function(sorvel_family_options target family)
  if(family MATCHES "_tests$")
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
    if(SORVEL_SANITIZE)
      target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
    set_target_properties(${target} PROPERTIES AUTOGEN_ORIGIN_DEPENDS OFF)
  endif()
endfunction()

# sorvel_speed_up(TARGET FAMILY [SEPARATE source…]): TARGET is compiled in
# unity batches (but for the SEPARATE sources, relative to the current source
# folder) and with FAMILY's precompiled header, which it makes when it is the
# first of its family and reuses otherwise (test families have none).
function(sorvel_speed_up target family)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "SEPARATE")
  sorvel_family_options(${target} ${family})
  # header_check's precompiled headers follow the same families.
  set_property(TARGET ${target} PROPERTY SORVEL_FAMILY ${family})
  if(SORVEL_UNITY)
    set(batch ${SORVEL_UNITY_BATCH})
    if(family MATCHES "_tests$")
      set(batch ${SORVEL_UNITY_TEST_BATCH})
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
    foreach(source IN LISTS arg_SEPARATE)
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        message(FATAL_ERROR "sorvel_speed_up(${target}): no ${source} here")
      endif()
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  if(NOT SORVEL_PRECOMPILE OR family MATCHES "_tests$")
    return()
  endif()
  # Qt's meta-object code of the target's headers, left empty: each source
  # file includes its own class's (see the top of this file), and loading the
  # precompiled header would cost far more than an empty file.
  get_target_property(automoc ${target} AUTOMOC)
  if(automoc)
    get_target_property(binary_dir ${target} BINARY_DIR)
    set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp TARGET_DIRECTORY ${target}
      PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
  get_property(owner GLOBAL PROPERTY SORVEL_PCH_OWNER_${family})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    set_property(GLOBAL PROPERTY SORVEL_PCH_OWNER_${family} ${target})
    target_precompile_headers(${target} PRIVATE ${SORVEL_PCH_${family}})
  endif()
endfunction()

# sorvel_moc_own_headers(): once Qt is found, every target with AUTOMOC in
# the project runs moc without the compiler's own include folders (see the
# top of this file).
function(sorvel_moc_own_headers)
  get_target_property(moc Qt6::moc LOCATION)
  set(SORVEL_MOC_DROPPED)
  foreach(folder IN LISTS CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES)
    list(APPEND SORVEL_MOC_DROPPED "-I\"${folder}\"")
  endforeach()
  list(JOIN SORVEL_MOC_DROPPED " | " SORVEL_MOC_DROPPED)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/moc-own-headers.in ${PROJECT_BINARY_DIR}/moc-own-headers @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL sorvel_moc_own_headers_in ${PROJECT_SOURCE_DIR})
endfunction()

function(sorvel_moc_own_headers_in dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(automoc ${target} AUTOMOC)
    if(automoc)
      set_property(TARGET ${target} PROPERTY AUTOMOC_EXECUTABLE ${PROJECT_BINARY_DIR}/moc-own-headers)
    endif()
  endforeach()
  get_property(folders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(folder IN LISTS folders)
    sorvel_moc_own_headers_in(${folder})
  endforeach()
endfunction()
