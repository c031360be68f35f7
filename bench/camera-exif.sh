# Sourced by the benchmarks that need photographs as a camera leaves them.
#
# camera_exif FOLDER WORK [EXIFTOOL_ARGUMENT...]
# Gives every photo in FOLDER a camera's EXIF (maker, model, exposure, lens,
# Orientation=1, the date taken with its offset, a GPS position and a small
# preview image, one for all, made in WORK), and whatever else the
# arguments write, in one exiftool pass, once: FOLDER/.camera-exif says it
# is done.
camera_exif() {
  local folder=$1 work=$2
  shift 2
  [ -e "$folder/.camera-exif" ] && return
  local preview=$work/preview.jpg
  /usr/bin/vipsthumbnail -s 160 -o "${preview}[Q=80,strip]" "$folder/photo00000.jpg"
  echo "camera EXIF for $folder ..." >&2
  /usr/bin/exiftool -q -overwrite_original -ext jpg \
    -IFD0:Make='Example Optics' -IFD0:Model='EO-24 Mark II' -IFD0:Software='EO-24 firmware 1.20' \
    -IFD0:Artist='Bench' -IFD0:Copyright='Generated for a benchmark' -IFD0:Orientation#=1 \
    -IFD0:XResolution=300 -IFD0:YResolution=300 -IFD0:ResolutionUnit=inches \
    -ExifIFD:DateTimeOriginal='2026:06:21 18:42:07' -ExifIFD:CreateDate='2026:06:21 18:42:07' \
    -ExifIFD:OffsetTimeOriginal='+02:00' -ExifIFD:SubSecTimeOriginal=25 \
    -ExifIFD:ExposureTime=1/250 -ExifIFD:FNumber=5.6 -ExifIFD:ISO=200 -ExifIFD:FocalLength=35 \
    -ExifIFD:FocalLengthIn35mmFormat=52 -ExifIFD:ExposureProgram='Aperture-priority AE' \
    -ExifIFD:ExposureCompensation=-0.3 -ExifIFD:MeteringMode=Multi-segment -ExifIFD:Flash='No Flash' \
    -ExifIFD:WhiteBalance=Auto -ExifIFD:ColorSpace=sRGB -ExifIFD:LensMake='Example Optics' \
    -ExifIFD:LensModel='EO 35mm F1.8' -ExifIFD:SerialNumber=240117004211 \
    -GPSLatitude=47.376887 -GPSLatitudeRef=N -GPSLongitude=8.541694 -GPSLongitudeRef=E \
    -GPSAltitude=408.5 -GPSAltitudeRef='Above Sea Level' -GPSDateStamp=2026:06:21 -GPSTimeStamp=16:42:07 \
    "-ThumbnailImage<=$preview" "$@" "$folder"
  touch "$folder/.camera-exif"
}
