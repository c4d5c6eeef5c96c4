// Preloaded into the tool by whole_run.sh to tell what its syncs cost: a
// disk whose syncs return at once.
extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }
