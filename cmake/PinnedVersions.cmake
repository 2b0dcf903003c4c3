# Two fast paths reach into libraries' internals and were written and tested
# against one version of each:
#   - src/packs/text_blocks.cpp builds QStrings over QString's private data
#     (QStringPrivate, the header's reference count): Qt 6.4.2;
#   - src/cards/pdf_document.cpp fills libharu's page streams through its
#     installed internal headers (hpdf_pages.h, hpdf_streams.h, ...): 2.3.0.
# Any other version is refused here, at configure time, and again by an
# #error beside each of those files. HACKING.md ("Pinned internals") says
# what to re-check before the pins move.
#
# Included by the top-level CMakeLists.txt, or run as a script to check given
# versions (the test pinned_versions does so):
#   cmake -DQT_VERSION=6.4.2 -DHPDF_VERSION=2.4.0 -P cmake/PinnedVersions.cmake
# At configure time TRIVORA_FAKE_QT_VERSION / TRIVORA_FAKE_HPDF_VERSION stand
# in for the found versions, to see the refusal without another library.

set(TRIVORA_PINNED_QT_VERSION 6.4.2)
set(TRIVORA_PINNED_HPDF_VERSION 2.3.0)

function(trivora_check_pinned_version library found pinned recheck)
  if(NOT found VERSION_EQUAL pinned)
    message(FATAL_ERROR
      "${library} ${found} found, but the build is pinned to ${library} ${pinned}.\n"
      "${recheck}\n"
      "Only then move the pin: cmake/PinnedVersions.cmake and the #error beside that code.")
  endif()
endfunction()

function(trivora_check_pinned_versions qt_version hpdf_version)
  trivora_check_pinned_version(Qt "${qt_version}" ${TRIVORA_PINNED_QT_VERSION}
    "src/packs/text_blocks.cpp builds QStrings over QString's private data: re-check QStringPrivate's constructor \
and QArrayData's reference count against this Qt, then run packs_core_tests (TextBlocks.*) under the sanitizers \
(scripts/test.sh does).")
  trivora_check_pinned_version(libharu "${hpdf_version}" ${TRIVORA_PINNED_HPDF_VERSION}
    "src/cards/pdf_document.cpp writes page streams through libharu's internal headers: re-check HPDF_PageAttr, \
HPDF_Stream and the page operators' formatting against this libharu, then run cards_tests --gtest_filter='PdfSameBytes*' \
and compare cards_bench --write-sheet output with cmp.")
endfunction()

# The version libharu's headers declare ("2.3.0").
function(trivora_hpdf_version include_dir out)
  file(STRINGS "${include_dir}/hpdf_version.h" line REGEX "^#define HPDF_VERSION_TEXT ")
  string(REGEX REPLACE "^#define HPDF_VERSION_TEXT \"([^\"]*)\".*" "\\1" version "${line}")
  set(${out} "${version}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  trivora_check_pinned_versions("${QT_VERSION}" "${HPDF_VERSION}")
  message(STATUS "Qt ${QT_VERSION} and libharu ${HPDF_VERSION} are the pinned versions")
endif()
