// Addresses of the product web site that the pages open in the browser.
export const SITE = "https://mirn.app";
export const HELP_URL = `${SITE}/help`;
export const DATA_URL = `${SITE}/data`;
