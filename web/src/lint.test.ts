// The page rules the lint enforces, each shown on the smallest page that breaks it.
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";

// Linted in place of a section's real file: the type checker knows only the project's files.
const SECTION = "src/main/sections/debug/DebugPage.tsx";
const HOOK = "src/main/sections/notes/useNoteEditor.ts";

const rows: { name: string; code: string; rules: string[]; file?: string }[] = [
  {
    name: "a section that imports the bridge",
    code: `import { invoke } from "../../../shared/bridge/ipc";\nexport const probe = () => invoke("get_app_settings");\n`,
    rules: ["no-restricted-imports"],
  },
  {
    name: "a section that touches the bridge object",
    code: `export const probe = () => window.__MIRN_IPC__;\n`,
    rules: ["no-restricted-properties"],
  },
  {
    name: "a literal text in a page's JSX",
    code: `export function Probe() {\n  return <p>Saved</p>;\n}\n`,
    rules: ["react/jsx-no-literals"],
  },
  {
    name: "a literal string expression in a page's JSX",
    code: `export function Probe() {\n  return <p>{"Saved"}</p>;\n}\n`,
    rules: ["react/jsx-no-literals"],
  },
  {
    name: "a literal label a screen reader speaks",
    code: `export function Probe() {\n  return <button type="button" aria-label="Close" />;\n}\n`,
    rules: ["no-restricted-syntax"],
  },
  {
    name: "markup from a string",
    code: `export function Probe({ html }: { html: string }) {\n  return <div dangerouslySetInnerHTML={{ __html: html }} />;\n}\n`,
    rules: ["react/no-danger"],
  },
  {
    name: "markup written into an element",
    code: `export function probe(node: HTMLElement, text: string) {\n  node.innerHTML = text;\n}\n`,
    rules: ["no-restricted-syntax"],
  },
  {
    name: "a promise nobody waits for",
    code: `import { commands } from "../../../shared/ipc/commands";\nexport function probe() {\n  commands.triggerUpdateCheck();\n}\n`,
    rules: ["@typescript-eslint/no-floating-promises"],
  },
  {
    name: "a component that chains on a command's answer",
    code: `import { useState } from "react";\nimport { commands } from "../../../shared/ipc/commands";\nexport function Probe() {\n  const [shown, setShown] = useState<unknown>(null);\n  const read = () => void commands.getAppSettings().then(setShown);\n  return <button type="button" onClick={read}>{String(shown)}</button>;\n}\n`,
    rules: ["no-restricted-syntax"],
  },
  {
    name: "a hook that catches a command's failure on a chain",
    code: `import { commands } from "../../../shared/ipc/commands";\nexport function useProbe() {\n  return () => void commands.triggerUpdateCheck().catch(() => undefined);\n}\n`,
    rules: ["no-restricted-syntax"],
    file: HOOK,
  },
  {
    name: "a hook called conditionally",
    code: `import { useState } from "react";\nexport function Probe({ on }: { on: boolean }) {\n  if (on) {\n    useState(0);\n  }\n  return null;\n}\n`,
    rules: ["react-hooks/rules-of-hooks"],
  },
  {
    name: "a page that keeps the rules",
    code: `import { useTranslation } from "react-i18next";\nimport { commands } from "../../../shared/ipc/commands";\nexport function Probe() {\n  const { t } = useTranslation();\n  return (\n    <button type="button" aria-label={t("common.open")} onClick={() => void commands.triggerUpdateCheck()}>\n      {t("common.open")} ·\n    </button>\n  );\n}\n`,
    rules: [],
  },
];

describe("the pages' lint", () => {
  const eslint = new ESLint({ cwd: `${import.meta.dirname}/..` });

  it.each(rows)("flags $name", async ({ code, rules, file = SECTION }) => {
    const [result] = await eslint.lintText(code, { filePath: file });
    expect(result.messages.map((message) => message.ruleId ?? message.message)).toEqual(rules);
  }, 120_000);
});
