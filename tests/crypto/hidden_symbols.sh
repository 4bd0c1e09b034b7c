#!/bin/sh
# SPDX-License-Identifier: BSD-2-Clause
# Every symbol that the given static libraries define for code of ours (namespace enk) has
# hidden visibility, so that a shared object linking them exports none of it and the compiler may
# inline and devirtualise calls inside them. Instantiations of the standard library's templates
# keep the library's own visibility and are not looked at.
# Usage: hidden_symbols.sh LIBRARY...
status=0
for library in "$@"; do
  ours=$(readelf --syms --wide "$library" |
    awk '($5 == "GLOBAL" || $5 == "WEAK") && $6 == "DEFAULT" && $7 != "UND" { print $8 }' |
    c++filt |
    sed -E 's/^((typeinfo name|typeinfo|vtable|VTT|guard variable|construction vtable) for |(virtual|non-virtual) thunk to )//' |
    grep '^enk::' | sort -u)
  if [ -n "$ours" ]; then
    echo "$library defines symbols of default visibility:"
    echo "$ours" | head -n 20
    status=1
  fi
done
exit "$status"
