#!/bin/sh
# Makes the Zego media player tests' media with the ffmpeg program into the folder given as $1: a 1 s clip (64x48
# MPEG-4 video at 10 frames/s, no sound), a 1 s 440 Hz tone (MP3) and a 4 s clip (16x16 at 2 frames/s) to seek in.
set -eu
out="$1"
mkdir -p "$out"
ff() { ffmpeg -hide_banner -nostdin -loglevel error -y "$@"; }

ff -f lavfi -i testsrc=size=64x48:rate=10 -t 1 -pix_fmt yuv420p -c:v mpeg4 "$out/clip.mp4"
ff -f lavfi -i sine=frequency=440:duration=1 -c:a libmp3lame -b:a 32k "$out/tone.mp3"
ff -f lavfi -i testsrc=size=16x16:rate=2 -t 4 -pix_fmt yuv420p -c:v mpeg4 "$out/long.mp4"
