// quendor: the stock-control application on its data folder (quendor --data DIR).

#include "app/core/start_up.h"

int main(int argc, char** argv) {
  return quendor::RunQuendor(argc, argv);
}
