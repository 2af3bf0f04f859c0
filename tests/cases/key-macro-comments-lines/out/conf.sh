set -e
# rm -rf build
# make clean
make all
done
