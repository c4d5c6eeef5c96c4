// A disk whose syncs fail with EIO, as a dying disk's do. Linked into a
// test program, fsync and fdatasync fail while FailSyncs(true) holds;
// preloaded into the tool (end_to_end_posix.sh), every sync fails.
#pragma once

void FailSyncs(bool fail);
