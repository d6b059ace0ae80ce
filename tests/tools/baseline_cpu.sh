#!/bin/sh
# Checks that a build runs on any x86-64 CPU, however old. Only code for newer kernels
# may hold instructions beyond the baseline (SSE2): the decoder's builds for them
# (morrowlamp::icelake, ::haswell, ::westmere) and simdjson's (simdjson::icelake, …),
# which run only where the CPU has their instructions, and functions private to such a
# build (local symbols, reached only from it). A function the linker shares between
# files, say a library template one build compiled for AVX-512 and the linker kept for
# everyone, would fail on an older CPU, and fails here. Then the inspector, forced onto
# the baseline kernel for all of decoding, must read the fixtures as the tree decoder.
#
#   tests/tools/baseline_cpu.sh BUILD_FOLDER FIXTURES
set -u
folder=$1 fixtures=$2
[ "$(uname -m)" = x86_64 ] || exit 0
fail() { echo "baseline_cpu: $*" >&2; exit 1; }

# SSE3, SSSE3, SSE4.1, SSE4.2, POPCNT, AVX (all VEX and EVEX forms), BMI1, BMI2,
# LZCNT, PCLMUL, MOVBE. Not TZCNT: compilers write "rep bsf" for any CPU, which an old
# one runs as BSF, and the disassembler shows as TZCNT.
beyond='v[a-z0-9]+|haddp[sd]|hsubp[sd]|addsubp[sd]|movddup|movs[hl]dup|lddqu|fisttp[a-z]*|pshufb|palignr|pabs[bwd]|phadd[a-z]*|phsub[a-z]*|pmaddubsw|pmulhrsw|psign[bwd]|pblend[a-z]*|blendv?p[sd]|dpp[sd]|extractps|insertps|pextr[bdq]|pinsr[bdq]|pmin(sb|uw|ud|sd)|pmax(sb|uw|ud|sd)|pmov[sz]x[a-z]*|ptest|pcmpeqq|packusdw|rounds?[sp][sd]|mpsadbw|phminposuw|pmuldq|pmulld|movntdqa|pcmpgtq|pcmp[ei]str[im]|crc32[a-z]*|popcnt|lzcnt|andn|bextr|blsi|blsmsk|blsr|bzhi|mulx|pdep|pext|rorx|sarx|shlx|shrx|pclmul[a-z]*|movbe'
for program in "$folder/program/morrowlamp" "$folder/tools/morrowlamp-inspect"; do
    [ -x "$program" ] || fail "$program is not built"
    locals=$(nm --defined-only "$program" | awk '$2 == "t" { print $1 }' | tr '\n' ' ')
    found=$(objdump -d --no-show-raw-insn -C "$program" | awk -v beyond="^($beyond)\$" -v locals="$locals" '
        BEGIN { n = split(locals, list, " "); for (i = 1; i <= n; ++i) local[list[i]] = 1 }
        /^[0-9a-f]+ <.*>:$/ { fn = ($1 in local) ? "" : $0; next }
        fn == "" { next }
        /^ +[0-9a-f]+:\t/ {
            split($0, parts, "\t"); split(parts[2], words, " ")
            if (words[1] ~ beyond && !(fn in seen)) { seen[fn] = 1; print fn }
        }' | grep -Ev '<(morrowlamp|simdjson)::(icelake|haswell|westmere)::')
    [ -z "$found" ] || fail "$program: beyond baseline x86-64 outside the decoder's kernels:
$found"
done

inspect=$folder/tools/morrowlamp-inspect
for fixture in "$fixtures"/fleet/*.json; do
    tree=$(MORROWLAMP_DECODER_KERNEL=tree "$inspect" "$fixture" 2>&1)
    baseline=$(MORROWLAMP_DECODER_KERNEL=fallback "$inspect" "$fixture" 2>&1)
    [ "$tree" = "$baseline" ] || fail "$fixture: the baseline kernel reads it otherwise:
$baseline
the tree decoder:
$tree"
done
MORROWLAMP_DECODER_KERNEL=fallback "$inspect" --version | grep -qx 'snapshot decoder: fallback (forced by MORROWLAMP_DECODER_KERNEL)' ||
    fail "the inspector would not run the baseline kernel"
exit 0
