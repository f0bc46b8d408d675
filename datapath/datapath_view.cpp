// The data path view. Being written: for now it returns at once.
#include "datapath/datapath_view.h"

namespace datapath {

void RunDataPathView(uint8_t) {}

}  // namespace datapath
