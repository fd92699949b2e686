// Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit.
import { invoke } from "../bridge/ipc";
import type * as T from "./types";

/** The answer envelope of a fallible command. */
export type Result<T, E = string> = { status: "ok"; data: T } | { status: "error"; error: E };

// The native core's error value comes back as a value; a script error object (a
// failure of the bridge itself) is thrown on.
async function fallible<T>(cmd: string, args?: Record<string, unknown>): Promise<Result<T>> {
  try {
    return { status: "ok", data: await invoke<T>(cmd, args) };
  } catch (error) {
    if (error instanceof Error) {
      throw error;
    }
    return { status: "error", error: error as string };
  }
}

export const commands = {
  changeStartHiddenSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_start_hidden_setting", { enabled });
  },
  changeDebugModeSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_debug_mode_setting", { enabled });
  },
  changeUpdateChecksSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_update_checks_setting", { enabled });
  },
  changeShowWhatsNewOnUpdateSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_show_whats_new_on_update_setting", { enabled });
  },
  changeWhatsNewLastSeenVersionSetting(version: string): Promise<Result<null>> {
    return fallible<null>("change_whats_new_last_seen_version_setting", { version });
  },
  triggerUpdateCheck(): Promise<Result<null>> {
    return fallible<null>("trigger_update_check");
  },
  showMainWindowCommand(): Promise<Result<null>> {
    return fallible<null>("show_main_window_command");
  },
  isUpdateChecksLocked(): Promise<boolean> {
    return invoke<boolean>("is_update_checks_locked");
  },
  async setUpdateReady(version: string | null, firstSighting: boolean): Promise<void> {
    await invoke<null>("set_update_ready", { version, firstSighting });
  },
  updateInstallBlocked(): Promise<boolean> {
    return invoke<boolean>("update_install_blocked");
  },
  async setUpdateDownloaded(downloaded: boolean): Promise<void> {
    await invoke<null>("set_update_downloaded", { downloaded });
  },
  markUpdateRestart(): Promise<Result<null>> {
    return fallible<null>("mark_update_restart");
  },
  getAppDirPath(): Promise<Result<string>> {
    return fallible<string>("get_app_dir_path");
  },
  getLogDirPath(): Promise<Result<string>> {
    return fallible<string>("get_log_dir_path");
  },
  setLogLevel(level: T.LogLevel): Promise<Result<null>> {
    return fallible<null>("set_log_level", { level });
  },
  openRecordingsFolder(): Promise<Result<null>> {
    return fallible<null>("open_recordings_folder");
  },
  openLogDir(): Promise<Result<null>> {
    return fallible<null>("open_log_dir");
  },
  openAppDataDir(): Promise<Result<null>> {
    return fallible<null>("open_app_data_dir");
  },
  async completeOnboarding(): Promise<void> {
    await invoke<null>("complete_onboarding");
  },
  isLaptop(): Promise<Result<boolean>> {
    return fallible<boolean>("is_laptop");
  },
  changeThemeSetting(theme: string): Promise<Result<null>> {
    return fallible<null>("change_theme_setting", { theme });
  },
  changeExperimentalEnabledSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_experimental_enabled_setting", { enabled });
  },
  updateCustomWords(words: string[]): Promise<Result<null>> {
    return fallible<null>("update_custom_words", { words });
  },
  changePasteLastEnabledSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_paste_last_enabled_setting", { enabled });
  },
  changeAppLanguageSetting(language: string): Promise<Result<null>> {
    return fallible<null>("change_app_language_setting", { language });
  },
  getAppSettings(): Promise<Result<T.AppSettings>> {
    return fallible<T.AppSettings>("get_app_settings");
  },
  getDefaultSettings(): Promise<Result<T.AppSettings>> {
    return fallible<T.AppSettings>("get_default_settings");
  },
  changeVoiceCommandEnabledSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_voice_command_enabled_setting", { enabled });
  },
  changeContextAwareSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_context_aware_setting", { enabled });
  },
  changePolishOffSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_polish_off_setting", { enabled });
  },
  getAccount(): Promise<T.AccountStatus> {
    return invoke<T.AccountStatus>("get_account");
  },
  saveDictionary(dictionary: T.DictEntry[]): Promise<Result<null>> {
    return fallible<null>("save_dictionary", { dictionary });
  },
  linkStart(email: string): Promise<Result<null>> {
    return fallible<null>("link_start", { email });
  },
  linkVerify(email: string, code: string): Promise<Result<T.Me>> {
    return fallible<T.Me>("link_verify", { email, code });
  },
  googleSignIn(linkOnly: boolean): Promise<Result<T.GoogleResult>> {
    return fallible<T.GoogleResult>("google_sign_in", { linkOnly });
  },
  async googleCancel(): Promise<void> {
    await invoke<null>("google_cancel");
  },
  logoutDevice(): Promise<Result<null>> {
    return fallible<null>("logout_device");
  },
  registerAgain(): Promise<T.AccountStatus> {
    return invoke<T.AccountStatus>("register_again");
  },
  sendFeedback(requestId: string, kind: string, email: string, message: string): Promise<Result<string>> {
    return fallible<string>("send_feedback", { requestId, kind, email, message });
  },
  changeAudioFeedbackSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_audio_feedback_setting", { enabled });
  },
  changeAudioFeedbackVolumeSetting(volume: number): Promise<Result<null>> {
    return fallible<null>("change_audio_feedback_volume_setting", { volume });
  },
  changeSoundThemeSetting(theme: string): Promise<Result<null>> {
    return fallible<null>("change_sound_theme_setting", { theme });
  },
  changeExtraRecordingBufferSetting(ms: number): Promise<Result<null>> {
    return fallible<null>("change_extra_recording_buffer_setting", { ms });
  },
  changeMuteWhileRecordingSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_mute_while_recording_setting", { enabled });
  },
  changeLazyStreamCloseSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_lazy_stream_close_setting", { enabled });
  },
  changeVadEnabledSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_vad_enabled_setting", { enabled });
  },
  updateMicrophoneMode(alwaysOn: boolean): Promise<Result<null>> {
    return fallible<null>("update_microphone_mode", { alwaysOn });
  },
  getMicrophoneMode(): Promise<Result<boolean>> {
    return fallible<boolean>("get_microphone_mode");
  },
  getWindowsMicrophonePermissionStatus(): Promise<T.WindowsMicrophonePermissionStatus> {
    return invoke<T.WindowsMicrophonePermissionStatus>("get_windows_microphone_permission_status");
  },
  openMicrophonePrivacySettings(): Promise<Result<null>> {
    return fallible<null>("open_microphone_privacy_settings");
  },
  getAvailableMicrophones(): Promise<Result<T.AudioDevice[]>> {
    return fallible<T.AudioDevice[]>("get_available_microphones");
  },
  setSelectedMicrophone(deviceName: string): Promise<Result<null>> {
    return fallible<null>("set_selected_microphone", { deviceName });
  },
  getSelectedMicrophone(): Promise<Result<string>> {
    return fallible<string>("get_selected_microphone");
  },
  getAvailableOutputDevices(): Promise<Result<T.AudioDevice[]>> {
    return fallible<T.AudioDevice[]>("get_available_output_devices");
  },
  setSelectedOutputDevice(deviceName: string): Promise<Result<null>> {
    return fallible<null>("set_selected_output_device", { deviceName });
  },
  getSelectedOutputDevice(): Promise<Result<string>> {
    return fallible<string>("get_selected_output_device");
  },
  async playTestSound(soundType: string): Promise<void> {
    await invoke<null>("play_test_sound", { soundType });
  },
  checkCustomSounds(): Promise<T.CustomSounds> {
    return invoke<T.CustomSounds>("check_custom_sounds");
  },
  setClamshellMicrophone(deviceName: string): Promise<Result<null>> {
    return fallible<null>("set_clamshell_microphone", { deviceName });
  },
  getClamshellMicrophone(): Promise<Result<string>> {
    return fallible<string>("get_clamshell_microphone");
  },
  isRecording(): Promise<boolean> {
    return invoke<boolean>("is_recording");
  },
  getMicrophoneChannels(deviceName: string): Promise<Result<number>> {
    return fallible<number>("get_microphone_channels", { deviceName });
  },
  setSelectedChannel(channel: number | null): Promise<Result<null>> {
    return fallible<null>("set_selected_channel", { channel });
  },
  async cancelOperation(): Promise<void> {
    await invoke<null>("cancel_operation");
  },
  async tryDictation(pressed: boolean): Promise<void> {
    await invoke<null>("try_dictation", { pressed });
  },
  getLastTranscript(): Promise<string | null> {
    return invoke<string | null>("get_last_transcript");
  },
  pasteLastTranscript(): Promise<Result<null>> {
    return fallible<null>("paste_last_transcript");
  },
  changePasteDelayMsSetting(ms: number): Promise<Result<null>> {
    return fallible<null>("change_paste_delay_ms_setting", { ms });
  },
  changePasteDelayAfterMsSetting(ms: number): Promise<Result<null>> {
    return fallible<null>("change_paste_delay_after_ms_setting", { ms });
  },
  changeReliablePasteSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_reliable_paste_setting", { enabled });
  },
  changePasteMethodSetting(method: string): Promise<Result<null>> {
    return fallible<null>("change_paste_method_setting", { method });
  },
  getAvailableTypingTools(): Promise<string[]> {
    return invoke<string[]>("get_available_typing_tools");
  },
  changeTypingToolSetting(tool: string): Promise<Result<null>> {
    return fallible<null>("change_typing_tool_setting", { tool });
  },
  changeExternalScriptPathSetting(path: string | null): Promise<Result<null>> {
    return fallible<null>("change_external_script_path_setting", { path });
  },
  changeClipboardHandlingSetting(handling: string): Promise<Result<null>> {
    return fallible<null>("change_clipboard_handling_setting", { handling });
  },
  changeAutoSubmitSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_auto_submit_setting", { enabled });
  },
  changeAutoSubmitKeySetting(key: string): Promise<Result<null>> {
    return fallible<null>("change_auto_submit_key_setting", { key });
  },
  changeAppendTrailingSpaceSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_append_trailing_space_setting", { enabled });
  },
  getSecureInputStatus(): Promise<T.SecureInputStatus> {
    return invoke<T.SecureInputStatus>("get_secure_input_status");
  },
  runKeyboardDiagnostic(durationSecs: number | null): Promise<Result<T.KeyboardDiagnosticReport>> {
    return fallible<T.KeyboardDiagnosticReport>("run_keyboard_diagnostic", { durationSecs });
  },
  initializeEnigo(): Promise<Result<null>> {
    return fallible<null>("initialize_enigo");
  },
  getAxState(): Promise<T.AxStateEvent> {
    return invoke<T.AxStateEvent>("get_ax_state");
  },
  openAccessibilitySettings(): Promise<Result<null>> {
    return fallible<null>("open_accessibility_settings");
  },
  changeBinding(id: string, binding: string): Promise<Result<T.BindingResponse>> {
    return fallible<T.BindingResponse>("change_binding", { id, binding });
  },
  resetBinding(id: string): Promise<Result<T.BindingResponse>> {
    return fallible<T.BindingResponse>("reset_binding", { id });
  },
  changeShortcutActivationSetting(activation: T.ShortcutActivation): Promise<Result<null>> {
    return fallible<null>("change_shortcut_activation_setting", { activation });
  },
  changeHoldThresholdMsSetting(ms: number): Promise<Result<null>> {
    return fallible<null>("change_hold_threshold_ms_setting", { ms });
  },
  suspendAllBindings(): Promise<Result<null>> {
    return fallible<null>("suspend_all_bindings");
  },
  resumeAllBindings(): Promise<Result<null>> {
    return fallible<null>("resume_all_bindings");
  },
  changeKeyboardImplementationSetting(implementation: string): Promise<Result<T.ImplementationChangeResult>> {
    return fallible<T.ImplementationChangeResult>("change_keyboard_implementation_setting", { implementation });
  },
  getKeyboardImplementation(): Promise<string> {
    return invoke<string>("get_keyboard_implementation");
  },
  checkHotkey(binding: string): Promise<T.HotkeyCheck> {
    return invoke<T.HotkeyCheck>("check_hotkey", { binding });
  },
  async retryHotkey(): Promise<void> {
    await invoke<null>("retry_hotkey");
  },
  getFnUsageType(): Promise<number | null> {
    return invoke<number | null>("get_fn_usage_type");
  },
  startOlvoKeysRecording(bindingId: string): Promise<Result<null>> {
    return fallible<null>("start_olvo_keys_recording", { bindingId });
  },
  stopOlvoKeysRecording(): Promise<Result<null>> {
    return fallible<null>("stop_olvo_keys_recording");
  },
  initializeShortcuts(): Promise<Result<null>> {
    return fallible<null>("initialize_shortcuts");
  },
  changeNotesHotkeyEnabledSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_notes_hotkey_enabled_setting", { enabled });
  },
  getRetryQueue(): Promise<T.QueueItem[]> {
    return invoke<T.QueueItem[]>("get_retry_queue");
  },
  getRecoveryStatus(): Promise<T.RecoveryStatus> {
    return invoke<T.RecoveryStatus>("get_recovery_status");
  },
  retryQueueNow(): Promise<Result<null>> {
    return fallible<null>("retry_queue_now");
  },
  getStatsLine(): Promise<string | null> {
    return invoke<string | null>("get_stats_line");
  },
  async resetDictationStats(): Promise<void> {
    await invoke<null>("reset_dictation_stats");
  },
  getDictationSummary(): Promise<T.DictationSummary> {
    return invoke<T.DictationSummary>("get_dictation_summary");
  },
  notesList(): Promise<Result<T.Note[]>> {
    return fallible<T.Note[]>("notes_list");
  },
  notesCreate(text: string): Promise<Result<T.Note>> {
    return fallible<T.Note>("notes_create", { text });
  },
  notesUpdate(id: string, text: string): Promise<Result<T.Note>> {
    return fallible<T.Note>("notes_update", { id, text });
  },
  notesSetPinned(id: string, pinned: boolean): Promise<Result<T.Note>> {
    return fallible<T.Note>("notes_set_pinned", { id, pinned });
  },
  notesDelete(id: string): Promise<Result<null>> {
    return fallible<null>("notes_delete", { id });
  },
  snippetsList(): Promise<T.Snippet[]> {
    return invoke<T.Snippet[]>("snippets_list");
  },
  snippetsSave(snippets: T.Snippet[]): Promise<Result<T.Snippet[]>> {
    return fallible<T.Snippet[]>("snippets_save", { snippets });
  },
  learnList(): Promise<T.Suggestion[]> {
    return invoke<T.Suggestion[]>("learn_list");
  },
  learnResolve(suggestion: T.Suggestion, accepted: boolean): Promise<Result<null>> {
    return fallible<null>("learn_resolve", { suggestion, accepted });
  },
  changeLearnFromEditsSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_learn_from_edits_setting", { enabled });
  },
  setHistoryDayOnly(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("set_history_day_only", { enabled });
  },
  pasteHistoryEntry(id: number): Promise<Result<null>> {
    return fallible<null>("paste_history_entry", { id });
  },
  previewDataExport(includeHistory: boolean): Promise<Result<T.DataExportPreview>> {
    return fallible<T.DataExportPreview>("preview_data_export", { includeHistory });
  },
  saveDataExport(includeHistory: boolean, expectedFingerprint: string): Promise<Result<T.DataExportOutcome>> {
    return fallible<T.DataExportOutcome>("save_data_export", { includeHistory, expectedFingerprint });
  },
  getHistoryEntries(cursor: number | null, limit: number | null): Promise<Result<T.PaginatedHistory>> {
    return fallible<T.PaginatedHistory>("get_history_entries", { cursor, limit });
  },
  searchHistoryEntries(query: string): Promise<Result<T.HistoryEntry[]>> {
    return fallible<T.HistoryEntry[]>("search_history_entries", { query });
  },
  toggleHistoryEntrySaved(id: number): Promise<Result<null>> {
    return fallible<null>("toggle_history_entry_saved", { id });
  },
  getAudioFilePath(fileName: string): Promise<Result<string>> {
    return fallible<string>("get_audio_file_path", { fileName });
  },
  deleteHistoryEntry(id: number): Promise<Result<null>> {
    return fallible<null>("delete_history_entry", { id });
  },
  setHistoryEntryText(id: number, text: string): Promise<Result<null>> {
    return fallible<null>("set_history_entry_text", { id, text });
  },
  retryHistoryEntryTranscription(id: number): Promise<Result<null>> {
    return fallible<null>("retry_history_entry_transcription", { id });
  },
  setHistoryEnabled(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("set_history_enabled", { enabled });
  },
  clearHistory(): Promise<Result<null>> {
    return fallible<null>("clear_history");
  },
  isHistoryStorageAvailable(): Promise<boolean> {
    return invoke<boolean>("is_history_storage_available");
  },
  changeAutostartSetting(enabled: boolean): Promise<Result<T.AutostartState>> {
    return fallible<T.AutostartState>("change_autostart_setting", { enabled });
  },
  changeOverlayPositionSetting(position: string): Promise<Result<null>> {
    return fallible<null>("change_overlay_position_setting", { position });
  },
  changeOverlayStyleSetting(style: string): Promise<Result<null>> {
    return fallible<null>("change_overlay_style_setting", { style });
  },
  changeShowTrayIconSetting(enabled: boolean): Promise<Result<null>> {
    return fallible<null>("change_show_tray_icon_setting", { enabled });
  },
  getPermissions(): Promise<T.PermissionsReport> {
    return invoke<T.PermissionsReport>("get_permissions");
  },
  openSettingsPane(pane: T.SettingsPane): Promise<Result<null>> {
    return fallible<null>("open_settings_pane", { pane });
  },
  getAutostartState(): Promise<T.AutostartState> {
    return invoke<T.AutostartState>("get_autostart_state");
  },
  applyAutostartDefault(): Promise<T.AutostartState | null> {
    return invoke<T.AutostartState | null>("apply_autostart_default");
  },
  openLoginItemsSettings(): Promise<Result<null>> {
    return fallible<null>("open_login_items_settings");
  },
  copyCapsuleText(): Promise<boolean> {
    return invoke<boolean>("copy_capsule_text");
  },
  getOverlayState(): Promise<T.OverlayState> {
    return invoke<T.OverlayState>("get_overlay_state");
  },
  async trackEvent(event: T.TelemetryEvent): Promise<void> {
    await invoke<null>("track_event", { event });
  },
  changeOverlayMascotSetting(mascot: T.OverlayMascot): Promise<Result<null>> {
    return fallible<null>("change_overlay_mascot_setting", { mascot });
  },
  changeMascotStyleSetting(style: T.MascotStyle): Promise<Result<null>> {
    return fallible<null>("change_mascot_style_setting", { style });
  },
  changeBuddyMoodSetting(mood: T.BuddyMood): Promise<Result<null>> {
    return fallible<null>("change_buddy_mood_setting", { mood });
  },
  recordBuddyMoves(buddy: string, ids: string[]): Promise<Result<null>> {
    return fallible<null>("record_buddy_moves", { buddy, ids });
  },
  clearBuddyFresh(): Promise<Result<null>> {
    return fallible<null>("clear_buddy_fresh");
  },
  getPetCompanion(): Promise<Result<T.PetSnapshot>> {
    return fallible<T.PetSnapshot>("get_pet_companion");
  },
  petCompanionAction(action: string, payload: unknown): Promise<Result<T.PetSnapshot>> {
    return fallible<T.PetSnapshot>("pet_companion_action", { action, payload });
  },
  getPetRoamStatus(): Promise<T.PetRoamStatus> {
    return invoke<T.PetRoamStatus>("get_pet_roam_status");
  },
  changePetRoamSetting(settings: T.PetRoamSettings): Promise<Result<null>> {
    return fallible<null>("change_pet_roam_setting", { settings });
  },
  async petRoamClick(): Promise<void> {
    await invoke<null>("pet_roam_click");
  },
  async petRoamDrag(phase: string, seq: number, dx: number, dy: number): Promise<void> {
    await invoke<null>("pet_roam_drag", { phase, seq, dx, dy });
  },
  async petRoamBubble(action: string): Promise<void> {
    await invoke<null>("pet_roam_bubble", { action });
  },
  summonPet(requestId: string): Promise<Result<T.PetSummonResult>> {
    return fallible<T.PetSummonResult>("summon_pet", { requestId });
  },
  petSummonRendered(generation: number): Promise<Result<null>> {
    return fallible<null>("pet_summon_rendered", { generation });
  },
  async petRoamShape(rects: number[][]): Promise<void> {
    await invoke<null>("pet_roam_shape", { rects });
  },
  async petRoamNote(kind: string): Promise<void> {
    await invoke<null>("pet_roam_note", { kind });
  },
  petExtrasDownloaded(): Promise<string[]> {
    return invoke<string[]>("pet_extras_downloaded");
  },
  petExtrasHave(id: string): Promise<string[]> {
    return invoke<string[]>("pet_extras_have", { id });
  },
  petExtrasDownload(id: string, files: string[]): Promise<Result<null>> {
    return fallible<null>("pet_extras_download", { id, files });
  },
  petExtrasRemove(id: string): Promise<Result<null>> {
    return fallible<null>("pet_extras_remove", { id });
  },
  petExtraStrip(id: string, file: string): Promise<Result<string>> {
    return fallible<string>("pet_extra_strip", { id, file });
  },
  petExtrasIndex(): Promise<Result<string>> {
    return fallible<string>("pet_extras_index");
  },
};

/**
 * Commands the data-export screen invokes by wire name without the envelope: a
 * rejection carries the native error value (its code) as is.
 */
export const directInvokes = {
  previewDataExport(includeHistory: boolean): Promise<T.DataExportPreview> {
    return invoke<T.DataExportPreview>("preview_data_export", { includeHistory });
  },
  saveDataExport(includeHistory: boolean, expectedFingerprint: string): Promise<T.DataExportOutcome> {
    return invoke<T.DataExportOutcome>("save_data_export", { includeHistory, expectedFingerprint });
  },
};

export type AnswerKind = "unit" | "plain" | "fallible";

/** The catalogue as data: wire name, argument keys, answer kind, asynchronous flag, windows. */
export const CATALOGUE: readonly {
  name: string;
  keys: readonly string[];
  kind: AnswerKind;
  async: boolean;
  windows: readonly string[];
}[] = [
  { name: "change_start_hidden_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_debug_mode_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_update_checks_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_show_whats_new_on_update_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_whats_new_last_seen_version_setting", keys: ["version"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "trigger_update_check", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "show_main_window_command", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "is_update_checks_locked", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "set_update_ready", keys: ["version", "firstSighting"], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "update_install_blocked", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "set_update_downloaded", keys: ["downloaded"], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "mark_update_restart", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_app_dir_path", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_log_dir_path", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "set_log_level", keys: ["level"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_recordings_folder", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_log_dir", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_app_data_dir", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "complete_onboarding", keys: [], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "is_laptop", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_theme_setting", keys: ["theme"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_experimental_enabled_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "update_custom_words", keys: ["words"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_paste_last_enabled_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_app_language_setting", keys: ["language"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_app_settings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_default_settings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_voice_command_enabled_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_context_aware_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_polish_off_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_account", keys: [], kind: "plain", async: true, windows: ["main", "recording_overlay"] },
  { name: "save_dictionary", keys: ["dictionary"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "link_start", keys: ["email"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "link_verify", keys: ["email", "code"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "google_sign_in", keys: ["linkOnly"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "google_cancel", keys: [], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "logout_device", keys: [], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "register_again", keys: [], kind: "plain", async: true, windows: ["main", "recording_overlay"] },
  { name: "send_feedback", keys: ["requestId", "kind", "email", "message"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "change_audio_feedback_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_audio_feedback_volume_setting", keys: ["volume"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_sound_theme_setting", keys: ["theme"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_extra_recording_buffer_setting", keys: ["ms"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_mute_while_recording_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_lazy_stream_close_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_vad_enabled_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "update_microphone_mode", keys: ["alwaysOn"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "get_microphone_mode", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_windows_microphone_permission_status", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_microphone_privacy_settings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_available_microphones", keys: [], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "set_selected_microphone", keys: ["deviceName"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "get_selected_microphone", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_available_output_devices", keys: [], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "set_selected_output_device", keys: ["deviceName"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_selected_output_device", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "play_test_sound", keys: ["soundType"], kind: "unit", async: true, windows: ["main", "recording_overlay"] },
  { name: "check_custom_sounds", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "set_clamshell_microphone", keys: ["deviceName"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_clamshell_microphone", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "is_recording", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_microphone_channels", keys: ["deviceName"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "set_selected_channel", keys: ["channel"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "cancel_operation", keys: [], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "try_dictation", keys: ["pressed"], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_last_transcript", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "paste_last_transcript", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_paste_delay_ms_setting", keys: ["ms"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_paste_delay_after_ms_setting", keys: ["ms"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_reliable_paste_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_paste_method_setting", keys: ["method"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_available_typing_tools", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_typing_tool_setting", keys: ["tool"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_external_script_path_setting", keys: ["path"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_clipboard_handling_setting", keys: ["handling"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_auto_submit_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_auto_submit_key_setting", keys: ["key"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_append_trailing_space_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_secure_input_status", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "run_keyboard_diagnostic", keys: ["durationSecs"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "initialize_enigo", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_ax_state", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_accessibility_settings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_binding", keys: ["id", "binding"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "reset_binding", keys: ["id"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_shortcut_activation_setting", keys: ["activation"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_hold_threshold_ms_setting", keys: ["ms"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "suspend_all_bindings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "resume_all_bindings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_keyboard_implementation_setting", keys: ["implementation"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_keyboard_implementation", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "check_hotkey", keys: ["binding"], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "retry_hotkey", keys: [], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_fn_usage_type", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "start_olvo_keys_recording", keys: ["bindingId"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "stop_olvo_keys_recording", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "initialize_shortcuts", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_notes_hotkey_enabled_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_retry_queue", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_recovery_status", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "retry_queue_now", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_stats_line", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "reset_dictation_stats", keys: [], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_dictation_summary", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "notes_list", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "notes_create", keys: ["text"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "notes_update", keys: ["id", "text"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "notes_set_pinned", keys: ["id", "pinned"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "notes_delete", keys: ["id"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "snippets_list", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "snippets_save", keys: ["snippets"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "learn_list", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "learn_resolve", keys: ["suggestion", "accepted"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_learn_from_edits_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "set_history_day_only", keys: ["enabled"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "paste_history_entry", keys: ["id"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "preview_data_export", keys: ["includeHistory"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "save_data_export", keys: ["includeHistory", "expectedFingerprint"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "get_history_entries", keys: ["cursor", "limit"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "search_history_entries", keys: ["query"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "toggle_history_entry_saved", keys: ["id"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "get_audio_file_path", keys: ["fileName"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "delete_history_entry", keys: ["id"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "set_history_entry_text", keys: ["id", "text"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "retry_history_entry_transcription", keys: ["id"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "set_history_enabled", keys: ["enabled"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "clear_history", keys: [], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "is_history_storage_available", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_autostart_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_overlay_position_setting", keys: ["position"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_overlay_style_setting", keys: ["style"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_show_tray_icon_setting", keys: ["enabled"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_permissions", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_settings_pane", keys: ["pane"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_autostart_state", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "apply_autostart_default", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "open_login_items_settings", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "copy_capsule_text", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_overlay_state", keys: [], kind: "plain", async: false, windows: ["recording_overlay"] },
  { name: "track_event", keys: ["event"], kind: "unit", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_overlay_mascot_setting", keys: ["mascot"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_mascot_style_setting", keys: ["style"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_buddy_mood_setting", keys: ["mood"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "record_buddy_moves", keys: ["buddy", "ids"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "clear_buddy_fresh", keys: [], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "get_pet_companion", keys: [], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "pet_companion_action", keys: ["action", "payload"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "get_pet_roam_status", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "change_pet_roam_setting", keys: ["settings"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "pet_roam_click", keys: [], kind: "unit", async: true, windows: ["main", "recording_overlay"] },
  { name: "pet_roam_drag", keys: ["phase", "seq", "dx", "dy"], kind: "unit", async: true, windows: ["main", "recording_overlay"] },
  { name: "pet_roam_bubble", keys: ["action"], kind: "unit", async: true, windows: ["main", "recording_overlay"] },
  { name: "summon_pet", keys: ["requestId"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "pet_summon_rendered", keys: ["generation"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "pet_roam_shape", keys: ["rects"], kind: "unit", async: false, windows: ["recording_overlay"] },
  { name: "pet_roam_note", keys: ["kind"], kind: "unit", async: true, windows: ["main", "recording_overlay"] },
  { name: "pet_extras_downloaded", keys: [], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "pet_extras_have", keys: ["id"], kind: "plain", async: false, windows: ["main", "recording_overlay"] },
  { name: "pet_extras_download", keys: ["id", "files"], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
  { name: "pet_extras_remove", keys: ["id"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "pet_extra_strip", keys: ["id", "file"], kind: "fallible", async: false, windows: ["main", "recording_overlay"] },
  { name: "pet_extras_index", keys: [], kind: "fallible", async: true, windows: ["main", "recording_overlay"] },
];
