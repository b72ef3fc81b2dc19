// The exchange of page information between an image stage and its
// image-processing hook: what the scanner reported goes into the pipeline
// before the page is processed, and what the pipeline found is written into
// the page's information READs afterwards.  side is 0 (front) or 1 (back).
#pragma once

class CInfoList;
class ILLiPmCtrl;
struct tagSTAGE_SETTINGS;

// Paper length, margins, MICR gain data and (when blank pages are to be
// skipped) the edge change points of the side's list, into the hook.
void InformationToLLiPm(const tagSTAGE_SETTINGS& settings, ILLiPmCtrl& hook, CInfoList& list, long side);
// Corner points and page size (automatic size), blank flags (blank-page
// report), rotation, MICR text and patch code from the hook into the list's
// READs, and the image-is-back bit of its image information.
void InformatinFromLLiPm(const tagSTAGE_SETTINGS& settings, ILLiPmCtrl& hook, CInfoList& list, long side);
