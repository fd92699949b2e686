// Command tables for the main page: a settings record, and an installed app whose
// onboarding is done, microphone and Accessibility granted; and a wait for the page to render.
import type { CommandTable } from "../fake-native";
import type { Locator, Page } from "playwright-core";

export function settingsRecord(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    settings_schema_version: 4,
    bindings: {
      transcribe: {
        id: "transcribe",
        name: "Transcribe",
        description: "Converts your speech into text.",
        default_binding: "option_right",
        current_binding: "option_right",
      },
    },
    shortcut_activation: "hold_or_toggle",
    hold_threshold_ms: 250,
    audio_feedback: true,
    audio_feedback_volume: 1,
    sound_theme: "marimba",
    start_hidden: false,
    autostart_enabled: false,
    autostart_default_done: true,
    update_checks_enabled: true,
    onboarding_completed: true,
    always_on_microphone: false,
    selected_microphone: null,
    selected_channel: null,
    clamshell_microphone: null,
    selected_output_device: null,
    overlay_position: "bottom",
    debug_mode: false,
    log_level: "info",
    custom_words: [],
    history_enabled: true,
    polish_off: false,
    context_aware: true,
    app_language: "th",
    theme: "system",
    ...overrides,
  };
}

/** The commands the shell calls on the way to the sidebar app; tests override any. */
export function readyApp(overrides: CommandTable = {}, settings: Record<string, unknown> = {}): CommandTable {
  return {
    get_app_settings: () => settingsRecord(settings),
    get_default_settings: () => settingsRecord(),
    "plugin:macos-permissions|check_microphone_permission": () => true,
    get_ax_state: () => ({ trusted: true }),
    get_account: () => ({ me: null, online: true }),
    get_secure_input_status: () => ({ sustained: false, degraded_bindings: [], uncovered_bindings: [], recorder_blocked: false, culprit_name: null }),
    initialize_enigo: () => null,
    initialize_shortcuts: () => null,
    show_main_window_command: () => null,
    complete_onboarding: () => null,
    track_event: () => null,
    check_custom_sounds: () => ({ start: false, stop: false }),
    is_update_checks_locked: () => false,
    is_history_storage_available: () => true,
    get_available_microphones: () => [],
    get_available_output_devices: () => [],
    ...overrides,
  };
}

/**
 * Resolves once the page took every answer already delivered to it and rendered what it
 * did with them: a task queued behind React's render, which runs even while the page's
 * clock stands still.
 */
export function afterRender(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done();
        channel.port2.postMessage(null);
      }),
  );
}

/** Picks `option` in the page's themed dropdown named `label`, as a user clicks it. */
export async function choose(scope: Page | Locator, label: string, option: string): Promise<void> {
  await scope.getByRole("button", { name: label, exact: true }).click();
  await scope.getByRole("option", { name: option, exact: true }).click();
}
