// Resource IDs shared by setup.rc and the code. Only preprocessor lines here:
// the resource compiler reads this file too.
#pragma once

// Icon groups by number, so the application icon is the first one.
#define KELVO_IDI_APPLICATION 1
#define KELVO_IDI_BRAND 2

// The button pictures for the smallest scale (also the setup program's marks,
// setup_marks.h: wrap refuses a stub without them); the ones for the larger scales
// (kPicturePercents in picture_facts.h, in its order) follow each in steps of
// KELVO_IDB_SCALE_STEP. The pictures' format: ui/picture_format.h.
#define KELVO_IDB_INSTALL 101
#define KELVO_IDB_CANCEL 102
#define KELVO_IDB_COPY 103
#define KELVO_IDB_SCALE_STEP 10
