#!/bin/sh
# Makes the clips the media tests play (needs Debian's ffmpeg; the tests do not).
#   clip.mkv: 64x32, 10 frames a second, 1 s red then 1 s blue, MPEG-4 part 2;
#             a 440 Hz tone, Opus mono. Two seconds long.
#   corrupt.mkv: the first 200 bytes of clip.mkv followed by noise.
set -eu
cd "$(dirname "$0")"
ffmpeg -loglevel error -y \
  -f lavfi -i "color=c=red:s=64x32:r=10:d=1" \
  -f lavfi -i "color=c=blue:s=64x32:r=10:d=1" \
  -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=2" \
  -filter_complex "[0][1]concat=n=2:v=1:a=0[v]" -map "[v]" -map 2 \
  -c:v mpeg4 -q:v 4 -pix_fmt yuv420p -c:a libopus -b:a 8k -ac 1 \
  -map_metadata -1 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact \
  clip.mkv
head -c 200 clip.mkv > corrupt.mkv
python3 -c "import random,sys;r=random.Random(7);sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(3000)))" >> corrupt.mkv
