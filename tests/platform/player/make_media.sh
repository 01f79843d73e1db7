#!/bin/sh
# Makes the player tests' media with the ffmpeg program into the folder given as $1: a 1 s clip (64x48 H.264 at 10
# frames/s, 8 kHz mono AAC), a stream of three 0.4 s segments whose first units carry user-data SEI messages (ids
# ...b1, ...b2, ...b1; payloads "msg1", "msg2", "msg1"), a stream whose video starts 2 s after its sound, and a file
# with no media.
set -eu
out="$1"
mkdir -p "$out"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }
uuid() { echo "086f3693-b7b3-4f2c-9653-21492feee5b$1"; }

ff -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 \
   -c:v libx264 -pix_fmt yuv420p -g 10 -c:a aac -shortest "$out/clip.mp4"
i=0
for n in 1 2 1; do
  ff -f lavfi -i testsrc=size=64x48:rate=15 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 0.4 \
     -c:v libx264 -pix_fmt yuv420p -g 6 -bsf:v "h264_metadata=sei_user_data=$(uuid $n)+msg$n" \
     -c:a aac -shortest "$out/seg$i.ts"
  i=$((i + 1))
done
ff -i "concat:$out/seg0.ts|$out/seg1.ts|$out/seg2.ts" -c copy "$out/sei.flv"
rm -f "$out/seg0.ts" "$out/seg1.ts" "$out/seg2.ts"
ff -f lavfi -i sine=frequency=440:sample_rate=44100:duration=5 -itsoffset 2 -f lavfi -i testsrc=size=64x48:rate=15:duration=3 \
   -c:v libx264 -pix_fmt yuv420p -g 15 -c:a aac "$out/late.flv"
printf 'plain words, no media\n' > "$out/notes.txt"
