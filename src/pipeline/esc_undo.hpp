#pragma once
// Bringing back a dictation cancelled with Esc: its kept audio goes into the retry queue
// first (so it is never lost a second time), is transcribed like stored audio, reaches the
// history and is delivered on the main thread as if the dictation had ended normally.
// Every failure leaves the audio queued and tells the user what to do.
#include <string>
#include <vector>

#include "pipeline/core.hpp"
#include "runtime/async.hpp"

namespace pipeline {

// `samples` are 16 kHz mono; `bundle_id` is the application the dictation was meant for
// (the queue item's and the transcription's), `destination_bundle_id` the one frontmost
// when the user asked for the text back. Needs the core's host; never throws.
runtime::Task<void> esc_undo_transcription(Core& core, std::vector<float> samples, std::string bundle_id,
                                           std::string destination_bundle_id);

}  // namespace pipeline
