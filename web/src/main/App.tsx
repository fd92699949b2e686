import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { settingsStore } from "../shared/settings/store";
import { useAction } from "../shared/hooks";
import { commands } from "../shared/ipc/commands";
import { platform } from "../shared/services/os";
import { checkMicrophonePermission } from "../shared/services/permissions";
import { markDocumentLanguage } from "../shared/i18n";
import { Button } from "../shared/ui/Button";
import { Toaster } from "../shared/ui/toasts";
import { AccessibilityGate } from "./access/AccessibilityGate";
import { firstOnboardingStep, Wizard } from "./onboarding/Wizard";
import { useAccountHolder } from "./shell/account";
import { useGlobalListeners } from "./shell/listeners";
import { SECTION_PAGES } from "./shell/pages";
import type { RouteName, SectionPages } from "./shell/sections";
import { SidebarApp } from "./shell/SidebarApp";
import { initializeAfterOnboarding, useTrustWatcher } from "./shell/trust";
import { guardedSwitch } from "./shell/unsaved";

type OnboardingState = number | "done" | null;

async function micGranted(): Promise<boolean> {
  try {
    return await checkMicrophonePermission();
  } catch {
    return false;
  }
}

async function showForOnboarding(): Promise<void> {
  try {
    const shown = await commands.showMainWindowCommand();
    if (shown.status === "error") {
      console.error("Failed to show main window for permission onboarding:", shown.error);
    }
  } catch (error) {
    console.error("Failed to show main window for permission onboarding:", error);
  }
}

async function onboardingStart(): Promise<OnboardingState> {
  try {
    // Both are read-only questions: asking them together saves a round trip at start.
    const micCheck = platform() !== "macos" ? Promise.resolve(true) : micGranted();
    const answer = await commands.getAppSettings();
    const completed = answer.status === "ok" && answer.data.onboarding_completed === true;
    const mic = await micCheck;
    const step = firstOnboardingStep(completed, mic);
    if (step === null) {
      return "done";
    }
    await showForOnboarding();
    return step;
  } catch (error) {
    console.error("Failed to check onboarding status:", error);
    return 1;
  }
}

function isDebugChord(event: KeyboardEvent): boolean {
  return event.shiftKey && (event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "d";
}

/** The main window: the wizard, the Accessibility gate or the sidebar app, with toasts. */
export function App({ pages = SECTION_PAGES }: { pages?: SectionPages }) {
  const { t } = useTranslation();
  const [onboarding, setOnboarding] = useState<OnboardingState>(null);
  const [preview, setPreview] = useState(false);
  const [section, setSection] = useState<RouteName>("home");
  const current = useRef(section);
  current.current = section;
  const initialised = useRef(false);
  const trust = useTrustWatcher();
  useAccountHolder();

  const switchSection = useCallback((target: RouteName) => guardedSwitch(current.current, target, setSection, t), [t]);

  useGlobalListeners(switchSection);

  const { run: start } = useAction(onboardingStart, { onSuccess: setOnboarding });
  const { run: persistDone } = useAction(() => commands.completeOnboarding(), {
    onError: (error) => console.error("Failed to persist onboarding completion:", error),
  });

  useEffect(() => {
    markDocumentLanguage();
    void settingsStore.initialize();
    void start();
  }, [start]);

  useEffect(() => {
    if (onboarding === "done" && !initialised.current) {
      initialised.current = true;
      initializeAfterOnboarding();
      void settingsStore.refreshAudioDevices();
      void settingsStore.refreshOutputDevices();
    }
  }, [onboarding]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (isDebugChord(event)) {
        event.preventDefault();
        void settingsStore.updateSetting("debug_mode", !(settingsStore.getSetting("debug_mode") ?? false));
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const wizardActive = preview || (onboarding !== null && onboarding !== "done");
  useEffect(() => {
    document.documentElement.toggleAttribute("data-onboarding-active", wizardActive);
  }, [wizardActive]);

  const complete = () => {
    void persistDone();
    setOnboarding("done");
  };

  let screen: React.ReactNode = null;
  if (onboarding === null) {
    return null;
  } else if (preview) {
    screen = (
      <>
        <Wizard step={1} preview onStep={() => undefined} onComplete={() => undefined} />
        <Button className="preview-exit" variant="secondary" size="sm" onClick={() => setPreview(false)}>
          {t("settings.debug.onboardingPreview.exitButton")}
        </Button>
      </>
    );
  } else if (onboarding !== "done") {
    screen = <Wizard step={onboarding} onStep={setOnboarding} onComplete={complete} />;
  } else if (trust === false) {
    screen = <AccessibilityGate />;
  } else if (trust === true) {
    screen = <SidebarApp section={section} pages={pages} switchSection={switchSection} startPreview={() => setPreview(true)} />;
  }
  return (
    <>
      {screen}
      <Toaster />
    </>
  );
}
