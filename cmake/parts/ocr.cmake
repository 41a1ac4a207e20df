# OCR: the engine (ocr-engine/src), the OCR service (src/ocr), the embedded
# models, Clipper, ONNX Runtime, their tests and the OCR benchmark.

set(ZORVEK_OCR_MODELS_DIR "${ZORVEK_DEPS_DIR}/npm/ocr-models/package/assets")
set(ZORVEK_OCR_DET_MODEL "${ZORVEK_OCR_MODELS_DIR}/ch_PP-OCRv4_det_infer.onnx" CACHE FILEPATH "Text detection model embedded in the program")
set(ZORVEK_OCR_CLS_MODEL "${ZORVEK_OCR_MODELS_DIR}/ch_ppocr_mobile_v2.0_cls_infer.onnx" CACHE FILEPATH "Text-line orientation model embedded in the program")
set(ZORVEK_OCR_REC_MODEL "${ZORVEK_OCR_MODELS_DIR}/ch_PP-OCRv4_rec_infer.onnx" CACHE FILEPATH "Recognition model (without its character list)")
set(ZORVEK_OCR_REC_DICT "${ZORVEK_OCR_MODELS_DIR}/ppocr_keys_v1.txt" CACHE FILEPATH "Character list written into the recognition model")
# The other detection model, read from its file by tests and the benchmark only.
set(ZORVEK_OCR_ALT_DET_MODEL "${CMAKE_SOURCE_DIR}/../shared/models/ppocrv5/ppocrv5_mobile_det_fp16.onnx" CACHE FILEPATH "Alternative detection model compared in tests and benchmarks")
set(ZORVEK_ORT_HEADERS "${ZORVEK_DEPS_DIR}/npm/ort-headers/package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers")

# The models as embedded: each with its scalar affine steps and hard-swish activations
# folded into fewer passes (same arithmetic up to float rounding), the recognition model
# with its character list in metadata "character".
set(ocr_models_out "${CMAKE_BINARY_DIR}/ocr-models")
set(ocr_fold_tool ${CMAKE_SOURCE_DIR}/ocr-engine/tools/fold_model.py)
set(ocr_det_folded "${ocr_models_out}/det_folded.onnx")
set(ocr_cls_folded "${ocr_models_out}/cls_folded.onnx")
set(ocr_rec_folded "${ocr_models_out}/rec_folded.onnx")
foreach(pair "${ocr_det_folded};${ZORVEK_OCR_DET_MODEL}" "${ocr_cls_folded};${ZORVEK_OCR_CLS_MODEL}"
             "${ocr_rec_folded};${ZORVEK_OCR_REC_MODEL}")
  list(GET pair 0 out)
  list(GET pair 1 in)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ocr_models_out}
    COMMAND /usr/bin/python3 ${ocr_fold_tool} ${in} ${out}
    DEPENDS ${in} ${ocr_fold_tool}
    COMMENT "Folding the affine steps of ${in}"
    VERBATIM)
endforeach()
# Detection cut into parts at its whole-map pooling layers, so that its large
# high-resolution layers run in bands (ocr-engine/tools/split_detector.py).
set(ocr_split_tool ${CMAKE_SOURCE_DIR}/ocr-engine/tools/split_detector.py)
set(ocr_det_parts)
foreach(k 0 1 2 3 4)
  list(APPEND ocr_det_parts "${ocr_models_out}/det_part_${k}.onnx")
endforeach()
add_custom_command(
  OUTPUT ${ocr_det_parts}
  COMMAND /usr/bin/python3 ${ocr_split_tool} ${ocr_det_folded} ${ocr_models_out}/det_part
  DEPENDS ${ocr_det_folded} ${ocr_split_tool}
  COMMENT "Cutting the detection model into parts"
  VERBATIM)
set(ocr_rec_with_dict "${ocr_models_out}/rec_with_dictionary.onnx")
add_custom_command(
  OUTPUT ${ocr_rec_with_dict}
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/ocr-engine/tools/add_dictionary.py
          ${ocr_rec_folded} ${ZORVEK_OCR_REC_DICT} ${ocr_rec_with_dict}
  DEPENDS ${ocr_rec_folded} ${ZORVEK_OCR_REC_DICT} ${CMAKE_SOURCE_DIR}/ocr-engine/tools/add_dictionary.py
  COMMENT "Writing the character list into the recognition model"
  VERBATIM)

# The three models as read-only data in the program image (.incbin works for ELF and PE).
enable_language(ASM)
if(ZORVEK_WINDOWS)
  set(ocr_section ".section .rdata,\"dr\"")
  set(ocr_stack_note "")
else()
  set(ocr_section ".section .rodata.zorvek_ocr_models,\"a\"")
  set(ocr_stack_note ".section .note.GNU-stack,\"\",@progbits")
endif()
set(ocr_asm "${ocr_section}\n")
set(ocr_file_cls "${ocr_cls_folded}")
set(ocr_file_rec "${ocr_rec_with_dict}")
foreach(k 0 1 2 3 4)
  set(ocr_file_det${k} "${ocr_models_out}/det_part_${k}.onnx")
endforeach()
foreach(name det0 det1 det2 det3 det4 cls rec)
  set(file "${ocr_file_${name}}")
  string(APPEND ocr_asm
    "  .balign 16\n  .globl zorvek_ocr_${name}_model\nzorvek_ocr_${name}_model:\n  .incbin \"${file}\"\nzorvek_ocr_${name}_model_end:\n"
    "  .balign 8\n  .globl zorvek_ocr_${name}_model_size\nzorvek_ocr_${name}_model_size:\n  .quad zorvek_ocr_${name}_model_end - zorvek_ocr_${name}_model\n")
endforeach()
string(APPEND ocr_asm "${ocr_stack_note}\n")
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/ocr-models/ocr_models_data.s CONTENT "${ocr_asm}")
set_source_files_properties(${CMAKE_BINARY_DIR}/ocr-models/ocr_models_data.s PROPERTIES
  LANGUAGE ASM GENERATED TRUE
  OBJECT_DEPENDS "${ocr_det_parts};${ocr_cls_folded};${ocr_rec_with_dict}")

# Clipper: Debian's library natively, its source package built into the Windows tree.
if(ZORVEK_WINDOWS)
  file(GLOB ocr_clipper_dir LIST_DIRECTORIES true "${ZORVEK_DEPS_DIR}/polyclipping/libpolyclipping-*/cpp")
  add_library(zorvek_clipper STATIC ${ocr_clipper_dir}/clipper.cpp)
  target_include_directories(zorvek_clipper SYSTEM PUBLIC ${ocr_clipper_dir})
  target_compile_options(zorvek_clipper PRIVATE -w -O2)
  set(ocr_clipper zorvek_clipper)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(POLYCLIPPING REQUIRED IMPORTED_TARGET polyclipping)
  set(ocr_clipper PkgConfig::POLYCLIPPING)
endif()

# ONNX Runtime: linked natively; loaded at run time from beside the executable on Windows.
add_library(zorvek_ort INTERFACE)
target_include_directories(zorvek_ort SYSTEM INTERFACE ${ZORVEK_ORT_HEADERS})
if(NOT ZORVEK_WINDOWS)
  set(ocr_ort_dir "${ZORVEK_DEPS_DIR}/npm/ort-linux/package")
  target_link_libraries(zorvek_ort INTERFACE ${ocr_ort_dir}/libonnxruntime.so)
  target_link_options(zorvek_ort INTERFACE "-Wl,-rpath,${ocr_ort_dir}")
endif()

file(GLOB ocr_engine_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ocr-engine/src/*.cpp)
file(GLOB ocr_service_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/ocr/*.cpp)
set(ocr_sources ${ocr_engine_sources} ${ocr_service_sources})
if(ZORVEK_WINDOWS)
  list(FILTER ocr_sources EXCLUDE REGEX "ocr-engine/src/ort_loader\\.cpp$")
else()
  list(FILTER ocr_sources EXCLUDE REGEX "_win\\.cpp$")
endif()
add_library(zorvek_ocr STATIC ${ocr_sources} ${CMAKE_BINARY_DIR}/ocr-models/ocr_models_data.s)
target_include_directories(zorvek_ocr PUBLIC ${CMAKE_SOURCE_DIR}/ocr-engine/src ${CMAKE_SOURCE_DIR}/src/ocr)
target_link_libraries(zorvek_ocr PUBLIC zorvek_core zorvek_ort PRIVATE ${ocr_clipper})
# The pixel loops are optimised in every build type; the tree itself may be unoptimised.
target_compile_options(zorvek_ocr PRIVATE -O2)
list(APPEND ZORVEK_WIN_LIBS zorvek_ocr)

if(ZORVEK_WINDOWS)
  add_custom_target(zorvek_ocr_runtime ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/bin
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZORVEK_DEPS_DIR}/npm/ort-win/package/onnxruntime.dll ${CMAKE_BINARY_DIR}/bin/onnxruntime.dll
    COMMENT "Placing onnxruntime.dll beside the executables")
  add_dependencies(zorvek_ocr zorvek_ocr_runtime)
endif()

if(ZORVEK_TESTS)
  file(GLOB ocr_test_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/ocr/*_test.cpp)
  zorvek_add_gtest(ocr_tests SOURCES ${ocr_test_sources} ${CMAKE_SOURCE_DIR}/tests/ocr/image_files.cpp
    LIBS zorvek_ocr ${ocr_clipper} TIMEOUT 300 LABELS ocr)
  # The recognition model as packaged, with its character list: the tests compare the
  # folded models with the originals.
  set(ocr_rec_original "${ocr_models_out}/rec_original_with_dictionary.onnx")
  add_custom_command(
    OUTPUT ${ocr_rec_original}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ocr_models_out}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/ocr-engine/tools/add_dictionary.py
            ${ZORVEK_OCR_REC_MODEL} ${ZORVEK_OCR_REC_DICT} ${ocr_rec_original}
    DEPENDS ${ZORVEK_OCR_REC_MODEL} ${ZORVEK_OCR_REC_DICT} ${CMAKE_SOURCE_DIR}/ocr-engine/tools/add_dictionary.py
    COMMENT "Writing the character list into the packaged recognition model"
    VERBATIM)
  add_custom_target(zorvek_ocr_original_models DEPENDS ${ocr_rec_original})
  add_dependencies(ocr_tests zorvek_ocr_original_models)
  target_compile_definitions(ocr_tests PRIVATE
    ZORVEK_OCR_FIXTURES="${CMAKE_SOURCE_DIR}/tests/ocr/fixtures"
    ZORVEK_OCR_ALT_DET_MODEL="${ZORVEK_OCR_ALT_DET_MODEL}"
    ZORVEK_OCR_REC_MODEL_BARE="${ZORVEK_OCR_REC_MODEL}"
    ZORVEK_OCR_DET_MODEL_ORIGINAL="${ZORVEK_OCR_DET_MODEL}"
    ZORVEK_OCR_DET_MODEL_FOLDED="${ocr_det_folded}"
    ZORVEK_OCR_REC_MODEL_ORIGINAL="${ocr_rec_original}")
endif()

add_executable(ocr_bench ${CMAKE_SOURCE_DIR}/bench/ocr_bench.cpp ${CMAKE_SOURCE_DIR}/tests/ocr/image_files.cpp)
target_include_directories(ocr_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr)
target_link_libraries(ocr_bench PRIVATE zorvek_ocr)
target_compile_options(ocr_bench PRIVATE -O2)
if(ZORVEK_WINDOWS)
  target_link_libraries(ocr_bench PRIVATE psapi)
endif()

# Text renderer for fixtures and benchmark pages (native tree only: it needs FreeType).
if(NOT ZORVEK_WINDOWS)
  find_package(Freetype)
  if(FREETYPE_FOUND)
    add_executable(ocr_textgen ${CMAKE_SOURCE_DIR}/bench/ocr_textgen.cpp ${CMAKE_SOURCE_DIR}/tests/ocr/image_files.cpp)
    target_include_directories(ocr_textgen PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr)
    target_link_libraries(ocr_textgen PRIVATE zorvek_core Freetype::Freetype)
  endif()
endif()

# GDI-drawn lines for the OCR benchmark and fixtures (Windows tree only: it is GDI).
if(ZORVEK_WINDOWS)
  add_executable(gdi_lines ${CMAKE_SOURCE_DIR}/bench/gdi_lines_win.cpp ${CMAKE_SOURCE_DIR}/tests/ocr/image_files.cpp)
  target_include_directories(gdi_lines PRIVATE ${CMAKE_SOURCE_DIR}/tests/ocr)
  target_link_libraries(gdi_lines PRIVATE zorvek_core gdi32)
endif()
