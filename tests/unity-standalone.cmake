# Test sources (paths from the repository's root) that build as their own
# translation units instead of joining a unity group, because a file-local
# name of theirs clashes with one of another test file.  Prefer renaming the
# clashing helper; list a file here only where that would be a large change.
set(QOR_UNITY_STANDALONE
)

# Folders whose test files (each with its helpers in a namespace of its own)
# all build as one unit: a unit's fixed cost (the precompiled headers, the
# templates every file instantiates) is paid once a folder, not once a
# letter.  Every test folder is one now: the device library's tests compile
# in about 40 % less CPU time than in groups by letter.
set(QOR_UNITY_WHOLE_FOLDERS
  tests/backend tests/common tests/emulator tests/pmxcore
  tests/vs/Command tests/vs/Driver tests/vs/Image tests/vs/Procedure
  tests/vs/llipm/calibration tests/vs/llipm/filters tests/vs/llipm/framework
  tests/vs/llipm/geometry tests/vs/llipm/model
  tests/vs/QorIp/binarize tests/vs/QorIp/binary tests/vs/QorIp/classify tests/vs/QorIp/color
  tests/vs/QorIp/core tests/vs/QorIp/detect tests/vs/QorIp/edge tests/vs/QorIp/filters
  tests/vs/QorIp/frame tests/vs/QorIp/geometry tests/vs/QorIp/size
  tests/vs/QorVSLinux tests/vs/QorVSLinuxClass tests/vs/Scan tests/vs/Sequence tests/vs/Tamor_LLiPm
)
