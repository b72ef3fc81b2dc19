# Test sources (paths from the repository's root) that build as their own
# translation units instead of joining a unity group, because a file-local
# name of theirs clashes with one of another test file.  Prefer renaming the
# clashing helper; list a file here only where that would be a large change.
set(QOR_UNITY_STANDALONE
  tests/emulator/flow_test.cpp
  tests/sane_relay/e2e/standin_e2e_test.cpp
  tests/vs/Command/scan_param_test.cpp
  tests/vs/QorIp/detect_size3_steps_test.cpp
  tests/vs/QorIp/detect_size3_test.cpp
  tests/vs/QorIp/duplex_size_page_test.cpp
  tests/vs/QorIp/duplex_size_test.cpp
  tests/vs/QorIp/edge_legacy_test.cpp
  tests/vs/QorIp/erase_dot_test.cpp
  tests/vs/QorIp/rotate90_test.cpp
  tests/vs/QorIp/rotate_image_test.cpp
  tests/vs/QorIp/slant_size_one_radiate_test.cpp
  tests/vs/llipm/auto_size_test.cpp
  tests/vs/llipm/bin_cleanup_test.cpp
  tests/vs/llipm/color_gap_correct_test.cpp
  tests/vs/llipm/color_or_gray_test.cpp
  tests/vs/llipm/color_saturate_test.cpp
  tests/vs/llipm/color_to_gray_test.cpp
  tests/vs/llipm/correct_unusual_scanning_direction_test.cpp
  tests/vs/llipm/cut_offset_test.cpp
  tests/vs/llipm/cut_out_test.cpp
  tests/vs/llipm/detect_resolution_filter_test.cpp
  tests/vs/llipm/erase_back_page_test.cpp
  tests/vs/llipm/grc_test.cpp
  tests/vs/llipm/inverse_test.cpp
  tests/vs/llipm/is_blank_page_test.cpp
  tests/vs/llipm/resolution_convert_test.cpp
  tests/vs/llipm/rmv_shadow_test.cpp
  tests/vs/llipm/rotate90x_test.cpp
  tests/vs/llipm/srgb_conversion_test.cpp
)
