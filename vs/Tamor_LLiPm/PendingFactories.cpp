// Stand-ins for the model factories whose objects are not part of this
// library yet.  Each answers null, which its caller reports as out of
// memory.  Delete a stand-in when its real factory is added.
#include "vs/Tamor_LLiPm/ModelFactories.h"

IScan* WhiteScan(CQorDriver*) { return nullptr; }
