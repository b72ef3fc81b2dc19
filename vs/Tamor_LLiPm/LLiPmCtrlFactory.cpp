// The scan engine's image-processing hook: the model pipeline's controller.
#include "llipm/model/LLiPmCtrlTamor.h"
#include "vs/Tamor_LLiPm/ModelFactories.h"

ILLiPmCtrl* LLiPmCtrl(CQorDriver* driver) { return CreateLLiPmCtrlTamor(driver); }
