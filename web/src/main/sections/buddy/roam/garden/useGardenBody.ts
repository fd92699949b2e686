// The garden body's own state: the name being edited, the friend code typed, the friend
// visited, the open confirmation and age question, and the actions that change them.
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { dateLocale } from "../../../../../shared/i18n";
import type { MascotStyle } from "../../../../../shared/ipc/types";
import { DEFAULT_LOOK, displayName, sanitizeLook } from "../../../../../shared/mascot/look";
import { sanitizeName } from "../../../../../shared/mascot/name";
import { petLook, type Moment, type PetPublic, type PetSnapshot } from "./garden";

export type Confirmation = { action: "remove" | "block" | "report" | "social" | "rotate_code"; payload: Record<string, unknown>; text: string; opener: HTMLElement | null };

export interface BodyProps {
  snapshot: PetSnapshot;
  moment: Moment | null;
  locked: boolean;
  busy: boolean;
  act: (action?: string, payload?: unknown) => Promise<boolean>;
  mascot: string;
  look: MascotStyle;
}

/** The capsule's mascot as the service knows it. */
function serviceBuddy(mascot: string): string {
  return mascot === "classic" ? "mic" : mascot;
}

export type GardenView = ReturnType<typeof useGardenBody>;

export function useGardenBody({ snapshot, locked, act, mascot, look }: BodyProps) {
  const { t, i18n } = useTranslation();
  const locale = dateLocale(i18n.language);
  const number = new Intl.NumberFormat(locale);
  const { pet, social } = snapshot;
  const ownLook = sanitizeLook(look ?? DEFAULT_LOOK);
  const [name, setName] = useState(() => sanitizeName(pet?.name || ownLook.name, false));
  const [code, setCode] = useState("");
  const [visiting, setVisiting] = useState<string | null>(null);
  const [confirmation, setConfirmation] = useState<Confirmation | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [ageOpen, setAgeOpen] = useState(false);
  const [enabling, setEnabling] = useState(false);
  const friendsHeading = useRef<HTMLHeadingElement>(null);
  const keepButton = useRef<HTMLButtonElement>(null);
  const firstAge = useRef<HTMLButtonElement>(null);
  const disabled = locked || enabling;

  const shownName = (other: Pick<PetPublic, "name" | "buddy" | "style"> | null | undefined) => {
    if (!other) return t("pet.defaultName");
    const { look: cleaned } = petLook(other);
    return cleaned.name || t("pet.defaultName");
  };
  const level = (n: unknown) => t("pet.level", { n: number.format(typeof n === "number" ? n : 1) });

  const effectiveName = name.trim() !== "" ? name : displayName(mascot, ownLook, t);
  const ownStyle = sanitizeLook({ ...ownLook, name: effectiveName });
  const profilePayload = { name: ownStyle.name, buddy: serviceBuddy(mascot), style: ownStyle };
  const preview = { ...pet, buddy: serviceBuddy(mascot), style: ownStyle, name: ownStyle.name };

  // A change of the friend side ends visits and confirmations that no longer apply.
  const friendIds = social.friends.map((f) => f.id).join("/");
  const incomingIds = social.incoming.map((r) => r.pet?.id ?? "").join("/");
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    const friends = new Set(social.friends.map((f) => f.id));
    const requesters = new Set(social.incoming.flatMap((r) => (r.pet ? [r.pet.id] : [])));
    setVisiting((id) => (id !== null && friends.has(id) ? id : null));
    setConfirmation((open) => {
      if (open === null || !["block", "remove", "report"].includes(open.action)) return open;
      const id = open.payload.id as string;
      return friends.has(id) || requesters.has(id) ? open : null;
    });
    setStatus(null);
    // Only the lists' ids matter here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [friendIds, incomingIds]);

  useEffect(() => {
    if (confirmation !== null) {
      keepButton.current?.focus();
      keepButton.current?.scrollIntoView({ block: "nearest" });
    }
  }, [confirmation]);
  useEffect(() => {
    if (ageOpen) firstAge.current?.focus();
  }, [ageOpen]);

  const confirm = (action: Confirmation["action"], payload: Record<string, unknown>, text: string, opener: HTMLElement) =>
    setConfirmation({ action, payload, text, opener });
  const closeConfirmation = () => {
    const opener = confirmation?.opener;
    setConfirmation(null);
    requestAnimationFrame(() => {
      if (opener && opener.isConnected) opener.focus();
      else friendsHeading.current?.focus();
    });
  };
  const runConfirmed = async () => {
    if (confirmation === null) return;
    if (await act(confirmation.action, confirmation.payload)) closeConfirmation();
  };

  const enable = async (age: string) => {
    setEnabling(true);
    if (await act("profile", profilePayload)) await act("social", { enabled: true, age });
    setEnabling(false);
    setAgeOpen(false);
  };

  const request = async (value: string) => {
    if (await act("request", { code: value })) setCode("");
  };

  const copyCode = async () => {
    try {
      await navigator.clipboard.writeText(social.code ?? "");
      setStatus("pet.copied");
    } catch {
      setStatus("pet.copyFailed");
    }
  };

  return {
    act,
    locale,
    number,
    name,
    setName,
    code,
    setCode,
    visiting,
    setVisiting,
    confirmation,
    status,
    ageOpen,
    setAgeOpen,
    disabled,
    friendsHeading,
    keepButton,
    firstAge,
    shownName,
    level,
    profilePayload,
    preview,
    confirm,
    closeConfirmation,
    runConfirmed,
    enable,
    request,
    copyCode,
  };
}
